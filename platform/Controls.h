#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Canvas.h"
#include "platform/Components.h"
#include "platform/WidgetSet.h"

// A visible element of a window, placed relative to the window's client area. Controls keep the
// place and size they were given when the window is resized.
class TControl : public TComponent {
 public:
  using TComponent::TComponent;

  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::string Caption;
  TGraphicsColor Color = clBackground;
  bool ParentColor = true;
  // What a screen reader calls the control; empty for the window system's own name, such as a
  // button's caption.
  std::string AccessibleName;

  bool SetProperty(std::string_view name, PropertyReader& value) override;

  // Makes the window-system control inside its window.
  virtual void CreateHandle(widgetset::WidgetSet& /*widgets*/,
                            widgetset::WindowHandle& /*window*/) {}
  // Hands whatever was drawn on the control since the last call to the screen.
  virtual void PresentDrawing() {}
};

class TButton : public TControl {
 public:
  using TControl::TControl;

  TNotifyEvent OnClick;
  std::int32_t TabOrder = 0;

  bool SetProperty(std::string_view name, PropertyReader& value) override;
  void CreateHandle(widgetset::WidgetSet& widgets, widgetset::WindowHandle& window) override;
  // A press of the button, by mouse or keyboard.
  void Click();

 private:
  std::unique_ptr<widgetset::ControlHandle> handle_;
};

// A surface for drawing. It has no paint handler: what is drawn on its canvas stays there, and
// where nothing has been drawn it shows its window's background colour.
class TPaintBox : public TControl {
 public:
  explicit TPaintBox(TComponent* owner);

 private:
  // Declared first, so that memory it lends the canvas outlives the canvas.
  std::unique_ptr<widgetset::PaintBoxHandle> handle_;

 public:
  TControlCanvas Canvas;

  void CreateHandle(widgetset::WidgetSet& widgets, widgetset::WindowHandle& window) override;
  void PresentDrawing() override;
};
