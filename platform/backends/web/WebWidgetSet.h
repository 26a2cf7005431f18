#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/WidgetSet.h"
#include "platform/backends/web/WebTimerSource.h"

namespace widgetset {

// Windows, buttons and paint areas as elements of the page, and an event loop that waits, by
// Asyncify, for the page to report a press, a close or the timer source's wake-up. So the
// program's start-up runs as on the desktop: Run returns when the window has been closed, and
// the error box returns the user's answer.
class WebWidgetSet : public WidgetSet {
 public:
  explicit WebWidgetSet(WebTimerSource& timers) : timers_(timers) {}
  WebWidgetSet(const WebWidgetSet&) = delete;
  WebWidgetSet& operator=(const WebWidgetSet&) = delete;

  void Initialize() override;
  std::unique_ptr<WindowHandle> CreateWindow(TForm& form, TGraphicsColor background) override;
  std::unique_ptr<ControlHandle> CreateButton(WindowHandle& parent, TButton& button) override;
  std::unique_ptr<PaintBoxHandle> CreatePaintBox(WindowHandle& parent,
                                                 TPaintBox& paintBox) override;
  // A page has no desktop.
  std::optional<TGraphicsColor> DesktopColor() const override { return std::nullopt; }
  void RunLoop() override;
  void QuitLoop() override { quit_ = true; }
  ErrorChoice ShowError(std::string_view message) override;

  // What the page's element `element` reports is handed to `action`, until Forget(element).
  void Listen(int element, std::function<void()> action);
  void Forget(int element);

 private:
  WebTimerSource& timers_;
  std::map<int, std::function<void()>> actions_;
  bool quit_ = false;
};

}  // namespace widgetset
