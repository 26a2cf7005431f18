#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Controls.h"
#include "platform/WidgetSet.h"

// While on, creating a window class without a layout is an error instead of an empty window.
extern bool RequireDerivedFormResource;

class TForm : public TControl {
 public:
  explicit TForm(TComponent* owner) : TControl(owner) {}
  ~TForm() override;

  std::string LCLVersion;

  bool SetProperty(std::string_view name, PropertyReader& value) override;
  // Makes the window, hidden, with all its controls.
  void CreateWindow(widgetset::WidgetSet& widgets);
  void PresentDrawing() override;
  void Show();
  // The user closed the window.
  void UserClosed();
  // The window system took the window away, as another program may destroy it.
  void WindowLost();

 private:
  std::unique_ptr<widgetset::WindowHandle> handle_;
};

// The published part of a window class: its component fields and event handlers by name, which
// the layout binds when a window of the class is made.
struct FormClassInfo {
  struct Field {
    std::string name;
    std::function<bool(TForm&, TComponent&)> assign;  // false when the component's class differs
  };
  struct Method {
    std::string name;
    std::function<TNotifyEvent(TForm&)> bind;
  };

  std::string className;
  std::vector<Field> fields;
  std::vector<Method> methods;
};

// Specialised beside each window class.
template <class Form>
const FormClassInfo& FormClassOf();

template <class Form>
struct Published {
  template <class Component>
  static FormClassInfo::Field Field(std::string name, Component* Form::*member) {
    return {std::move(name), [member](TForm& form, TComponent& component) {
              auto* typed = dynamic_cast<Component*>(&component);
              if (typed == nullptr) return false;
              static_cast<Form&>(form).*member = typed;
              return true;
            }};
  }
  static FormClassInfo::Method Method(std::string name, void (Form::*handler)(TObject*)) {
    return {std::move(name), [handler](TForm& form) -> TNotifyEvent {
              return [&form, handler](TObject* sender) {
                (static_cast<Form&>(form).*handler)(sender);
              };
            }};
  }
};

// Window layouts by the name of their window class.
class FormResources {
 public:
  FormResources() = default;
  FormResources(std::initializer_list<std::pair<const std::string, std::string_view>> layouts)
      : layouts_(layouts) {}

  bool Add(std::string className, std::string_view layout);
  const std::string_view* Find(std::string_view className) const;

 private:
  std::map<std::string, std::string_view, std::less<>> layouts_;
};
