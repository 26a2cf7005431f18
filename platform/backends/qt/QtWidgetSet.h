#pragma once

#include "platform/WidgetSet.h"

namespace widgetset {

// Windows, buttons and paint areas as Qt widgets. A QApplication must exist.
class QtWidgetSet : public WidgetSet {
 public:
  void Initialize() override;
  std::unique_ptr<WindowHandle> CreateWindow(TForm& form, TGraphicsColor background) override;
  std::unique_ptr<ControlHandle> CreateButton(WindowHandle& parent, TButton& button) override;
  std::unique_ptr<PaintBoxHandle> CreatePaintBox(WindowHandle& parent,
                                                 TPaintBox& paintBox) override;
  // X11 and the offscreen platform have no desktop colour.
  std::optional<TGraphicsColor> DesktopColor() const override { return std::nullopt; }
  void RunLoop() override;
  void QuitLoop() override;
  ErrorChoice ShowError(std::string_view message) override;
};

}  // namespace widgetset
