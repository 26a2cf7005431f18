#include "platform/backends/null/NullWidgetSet.h"

namespace widgetset {

namespace {

struct NullWindow : WindowHandle {
  void Show() override {}
};
struct NullControl : ControlHandle {};
struct NullPaintBox : PaintBoxHandle {
  std::span<Pixel> Storage() override { return {}; }
  void Present(std::span<const TRect>) override {}
};

}  // namespace

std::unique_ptr<WindowHandle> NullWidgetSet::CreateWindow(TForm&, TGraphicsColor) {
  return std::make_unique<NullWindow>();
}

std::unique_ptr<ControlHandle> NullWidgetSet::CreateButton(WindowHandle&, TButton&) {
  return std::make_unique<NullControl>();
}

std::unique_ptr<PaintBoxHandle> NullWidgetSet::CreatePaintBox(WindowHandle&, TPaintBox&) {
  return std::make_unique<NullPaintBox>();
}

ErrorChoice NullWidgetSet::ShowError(std::string_view message) {
  errors.emplace_back(message);
  return answer;
}

}  // namespace widgetset
