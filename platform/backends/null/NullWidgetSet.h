#pragma once

#include <string>
#include <vector>

#include "platform/WidgetSet.h"

namespace widgetset {

// A window system with no windows, for running the components headless. Errors are collected
// and answered as told; the event loop returns at once.
class NullWidgetSet : public WidgetSet {
 public:
  std::unique_ptr<WindowHandle> CreateWindow(TForm& form, TGraphicsColor background) override;
  std::unique_ptr<ControlHandle> CreateButton(WindowHandle& parent, TButton& button) override;
  std::unique_ptr<PaintBoxHandle> CreatePaintBox(WindowHandle& parent,
                                                 TPaintBox& paintBox) override;
  std::optional<TGraphicsColor> DesktopColor() const override { return std::nullopt; }
  void Initialize() override {}
  void RunLoop() override {}
  void QuitLoop() override {}
  ErrorChoice ShowError(std::string_view message) override;

  std::vector<std::string> errors;
  ErrorChoice answer = ErrorChoice::Continue;
};

}  // namespace widgetset
