#include "platform/Controls.h"

#include "platform/ApplicationServices.h"
#include "platform/SystemColors.h"

bool TControl::SetProperty(std::string_view name, PropertyReader& value) {
  if (name == "Left") {
    Left = value.Integer();
  } else if (name == "Top") {
    Top = value.Integer();
  } else if (name == "Width") {
    Width = value.Integer();
  } else if (name == "Height") {
    Height = value.Integer();
  } else if (name == "Caption") {
    Caption = value.Text();
  } else if (name == "Color") {
    Color = value.Color();
  } else if (name == "ParentColor") {
    ParentColor = value.Boolean();
  } else if (name == "AccessibleName") {
    AccessibleName = value.Text();
  } else {
    return TComponent::SetProperty(name, value);
  }
  return true;
}

bool TButton::SetProperty(std::string_view name, PropertyReader& value) {
  if (name == "OnClick") {
    OnClick = value.Handler();
  } else if (name == "TabOrder") {
    TabOrder = value.Integer();
  } else {
    return TControl::SetProperty(name, value);
  }
  return true;
}

void TButton::CreateHandle(widgetset::WidgetSet& widgets, widgetset::WindowHandle& window) {
  handle_ = widgets.CreateButton(window, *this);
}

void TButton::Click() {
  OwningApplication().Dispatch(OnClick, this);
}

TPaintBox::TPaintBox(TComponent* owner)
    : TControl(owner),
      Canvas([&colors = OwningApplication().Colors()](int index) { return colors.Of(index); }) {}

void TPaintBox::CreateHandle(widgetset::WidgetSet& widgets, widgetset::WindowHandle& window) {
  // The surface starts out showing the window's colour, not its own: it never paints itself.
  const auto& form = static_cast<const TControl&>(*Owner());
  handle_ = widgets.CreatePaintBox(window, *this);
  Canvas.Resize(Width, Height, handle_->Storage());
  Canvas.Clear(form.Color);
  Canvas.ClearDamage();
}

void TPaintBox::PresentDrawing() {
  if (handle_ == nullptr || Canvas.Damage().empty()) return;
  handle_->Present(Canvas.Damage());
  Canvas.ClearDamage();
}
