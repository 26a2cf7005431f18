#include "platform/null/NullWidgetSet.h"

#include "platform/SystemColors.h"

namespace widgetset {

namespace {

struct NullWindow : WindowHandle {
  void Show() override {}
};
struct NullControl : ControlHandle {};
struct NullPaintBox : PaintBoxHandle {
  void Present(std::span<const TRect>) override {}
};

}  // namespace

std::unique_ptr<WindowHandle> NullWidgetSet::CreateWindow(TForm&) {
  return std::make_unique<NullWindow>();
}

std::unique_ptr<ControlHandle> NullWidgetSet::CreateButton(WindowHandle&, TButton&) {
  return std::make_unique<NullControl>();
}

std::unique_ptr<PaintBoxHandle> NullWidgetSet::CreatePaintBox(WindowHandle&, TPaintBox&) {
  return std::make_unique<NullPaintBox>();
}

TGraphicsColor NullWidgetSet::SystemColor(int index) const {
  return FixedSystemColor(index);
}

ErrorChoice NullWidgetSet::ShowError(std::string_view message) {
  errors.emplace_back(message);
  return answer;
}

}  // namespace widgetset
