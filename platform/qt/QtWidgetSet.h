#pragma once

#include "platform/WidgetSet.h"

namespace widgetset {

// Windows, buttons and paint areas as Qt widgets. A QApplication must exist.
class QtWidgetSet : public WidgetSet {
 public:
  void Initialize() override;
  std::unique_ptr<WindowHandle> CreateWindow(TForm& form) override;
  std::unique_ptr<ControlHandle> CreateButton(WindowHandle& parent, TButton& button) override;
  std::unique_ptr<PaintBoxHandle> CreatePaintBox(WindowHandle& parent,
                                                 TPaintBox& paintBox) override;
  TGraphicsColor SystemColor(int index) const override;
  void RunLoop() override;
  void QuitLoop() override;
  ErrorChoice ShowError(std::string_view message) override;
};

}  // namespace widgetset
