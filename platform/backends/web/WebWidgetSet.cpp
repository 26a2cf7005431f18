#include "platform/backends/web/WebWidgetSet.h"

#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/backends/web/WebIcon.h"

namespace widgetset {

namespace {

// What the page reports that is no element's: the timer source's wake-up.
constexpr int kTimerWakeUp = 0;

// The page's side, in WebPage.js.
// clang-format off
EM_JS(int, fourbars_create_window, (const char* caption, int left, int top, int width, int height,
                                    int color), {
  return FourbarsPage.createWindow(UTF8ToString(caption), left, top, width, height, color);
});
EM_JS(int, fourbars_create_button, (int window, const char* caption, int left, int top, int width,
                                    int height), {
  return FourbarsPage.createButton(window, UTF8ToString(caption), left, top, width, height);
});
EM_JS(int, fourbars_create_paint_box, (int window, const char* name, int left, int top, int width,
                                       int height), {
  return FourbarsPage.createPaintBox(window, UTF8ToString(name), left, top, width, height);
});
EM_JS(void, fourbars_show, (int window), { FourbarsPage.show(window); });
EM_JS(void, fourbars_remove, (int element), { FourbarsPage.remove(element); });
EM_JS(void, fourbars_present, (int paintBox, const void* pixels, const void* rects, int count), {
  FourbarsPage.present(paintBox, pixels, rects, count);
});
EM_JS(void, fourbars_add_icon, (int size, const unsigned char* png, std::size_t bytes), {
  FourbarsPage.addIcon(size, HEAPU8.slice(png, png + bytes));
});
EM_JS(int, fourbars_take_event, (), { return FourbarsPage.takeEvent(); });
EM_ASYNC_JS(int, fourbars_wait_event, (), { return await FourbarsPage.nextEvent(); });
EM_ASYNC_JS(int, fourbars_show_error, (const char* message), {
  return await FourbarsPage.showError(UTF8ToString(message));
});
// clang-format on

// One of the page's elements, which reports to `action`, if any, and goes with this object.
class PageElement {
 public:
  PageElement(WebWidgetSet& widgets, int element, std::function<void()> action = {})
      : widgets_(widgets), element_(element) {
    if (action) widgets_.Listen(element_, std::move(action));
  }
  ~PageElement() {
    widgets_.Forget(element_);
    fourbars_remove(element_);
  }
  PageElement(const PageElement&) = delete;
  PageElement& operator=(const PageElement&) = delete;

  int Id() const { return element_; }

 private:
  WebWidgetSet& widgets_;
  int element_;
};

class WebWindow : public WindowHandle {
 public:
  // The caption's close box reports to the form.
  WebWindow(WebWidgetSet& widgets, TForm& form, TGraphicsColor background)
      : element_(widgets,
                 fourbars_create_window(form.Caption.c_str(), form.Left, form.Top, form.Width,
                                        form.Height, background),
                 [&form] { form.UserClosed(); }) {}

  // The paint areas show their whole retained image as the window appears, not only what is
  // drawn afterwards.
  void Show() override {
    fourbars_show(element_.Id());
    for (const auto& present : firstShows_) present();
  }

  int Element() const { return element_.Id(); }
  void OnFirstShow(std::function<void()> present) { firstShows_.push_back(std::move(present)); }

 private:
  PageElement element_;
  std::vector<std::function<void()>> firstShows_;
};

WebWindow& WindowOf(WindowHandle& window) {
  return static_cast<WebWindow&>(window);
}

class WebButton : public ControlHandle {
 public:
  WebButton(WebWidgetSet& widgets, WebWindow& parent, TButton& button)
      : element_(widgets,
                 fourbars_create_button(parent.Element(), button.Caption.c_str(), button.Left,
                                        button.Top, button.Width, button.Height),
                 [&button] { button.Click(); }) {}

 private:
  PageElement element_;
};

// The paint area is a <canvas>. The canvas draws into memory of the handle's, 0xFFRRGGBB
// pixels; a canvas takes bytes R, G, B, A, so each damaged rectangle is copied into a second
// image in that order, which the page puts on the canvas straight from the module's memory.
class WebPaintBox : public PaintBoxHandle {
 public:
  WebPaintBox(WebWidgetSet& widgets, WebWindow& parent, TPaintBox& paintBox)
      : width_(paintBox.Width),
        height_(paintBox.Height),
        pixels_(Area()),
        bytes_(Area()),
        element_(widgets,
                 fourbars_create_paint_box(parent.Element(), paintBox.AccessibleName.c_str(),
                                           paintBox.Left, paintBox.Top, width_, height_)) {
    parent.OnFirstShow([this] {
      const TRect whole{0, 0, width_, height_};
      Present({&whole, 1});
    });
  }
  std::span<Pixel> Storage() override { return pixels_; }

  void Present(std::span<const TRect> damage) override {
    if (damage.empty() || Area() == 0) return;
    for (const TRect& r : damage) {
      for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        const Pixel* from = pixels_.data() + row;
        std::uint32_t* to = bytes_.data() + row;
        for (std::int32_t x = r.Left; x < r.Right; ++x) {
          // 0xFFRRGGBB to the little-endian word of bytes R, G, B, A: red and blue change places.
          const Pixel p = from[x];
          to[x] = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
        }
      }
    }
    fourbars_present(element_.Id(), bytes_.data(), damage.data(), static_cast<int>(damage.size()));
  }

 private:
  std::size_t Area() const {
    return static_cast<std::size_t>(std::max(width_, 0)) *
           static_cast<std::size_t>(std::max(height_, 0));
  }

  std::int32_t width_;
  std::int32_t height_;
  std::vector<Pixel> pixels_;
  std::vector<std::uint32_t> bytes_;
  PageElement element_;
};

}  // namespace

void WebWidgetSet::Initialize() {
  // The page's icon, and the picture in the windows' caption.
  for (const IconPicture& picture : IconPictures()) {
    fourbars_add_icon(picture.size, picture.png, picture.bytes);
  }
}

std::unique_ptr<WindowHandle> WebWidgetSet::CreateWindow(TForm& form, TGraphicsColor background) {
  return std::make_unique<WebWindow>(*this, form, background);
}

std::unique_ptr<ControlHandle> WebWidgetSet::CreateButton(WindowHandle& parent, TButton& button) {
  return std::make_unique<WebButton>(*this, WindowOf(parent), button);
}

std::unique_ptr<PaintBoxHandle> WebWidgetSet::CreatePaintBox(WindowHandle& parent,
                                                             TPaintBox& paintBox) {
  return std::make_unique<WebPaintBox>(*this, WindowOf(parent), paintBox);
}

void WebWidgetSet::Listen(int element, std::function<void()> action) {
  actions_[element] = std::move(action);
}

void WebWidgetSet::Forget(int element) {
  actions_.erase(element);
}

void WebWidgetSet::RunLoop() {
  quit_ = false;
  while (!quit_) {
    // Only when nothing is waiting does the loop hand control back to the browser.
    int event = fourbars_take_event();
    if (event < 0) event = fourbars_wait_event();
    if (event == kTimerWakeUp) {
      timers_.Expired();
    } else if (const auto action = actions_.find(event); action != actions_.end()) {
      action->second();
    }
  }
}

ErrorChoice WebWidgetSet::ShowError(std::string_view message) {
  const std::string text(message);
  return fourbars_show_error(text.c_str()) != 0 ? ErrorChoice::EndProgram : ErrorChoice::Continue;
}

}  // namespace widgetset
