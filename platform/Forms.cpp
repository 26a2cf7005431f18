#include "platform/Forms.h"

#include "platform/ApplicationServices.h"
#include "platform/SystemColors.h"

bool RequireDerivedFormResource = false;

TForm::~TForm() {
  // The controls' window-system handles live inside the window's, so they go first.
  DestroyComponents();
}

bool TForm::SetProperty(std::string_view name, PropertyReader& value) {
  // The size a window is given is the size of its client area, which a window system cannot make
  // smaller than nothing.
  if (name == "ClientWidth" || name == "Width") {
    Width = value.Size();
  } else if (name == "ClientHeight" || name == "Height") {
    Height = value.Size();
  } else if (name == "LCLVersion") {
    LCLVersion = value.Text();
  } else {
    return TControl::SetProperty(name, value);
  }
  return true;
}

void TForm::CreateWindow(widgetset::WidgetSet& widgets) {
  handle_ = widgets.CreateWindow(*this, OwningApplication().Colors().Resolve(Color));
  for (const auto& component : Components()) {
    if (auto* control = dynamic_cast<TControl*>(component.get())) {
      control->CreateHandle(widgets, *handle_);
    }
  }
}

void TForm::PresentDrawing() {
  for (const auto& component : Components()) {
    if (auto* control = dynamic_cast<TControl*>(component.get())) control->PresentDrawing();
  }
}

void TForm::Show() {
  handle_->Show();
}

void TForm::UserClosed() {
  OwningApplication().FormClosed(*this);
}

void TForm::WindowLost() {
  OwningApplication().FormLost(*this);
}

bool FormResources::Add(std::string className, std::string_view layout) {
  return layouts_.emplace(std::move(className), layout).second;
}

const std::string_view* FormResources::Find(std::string_view className) const {
  const auto found = layouts_.find(className);
  return found == layouts_.end() ? nullptr : &found->second;
}
