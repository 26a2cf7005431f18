#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Controls.h"
#include "platform/SystemColors.h"
#include "platform/TimerQueue.h"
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

// The layouts linked into the program, by window class name.
class FormResources {
 public:
  bool Add(std::string className, std::string_view layout);
  const std::string_view* Find(std::string_view className) const;

 private:
  std::map<std::string, std::string_view, std::less<>> layouts_;
};

FormResources& ProgramFormResources();

class TApplication : public TComponent {
 public:
  TApplication(widgetset::WidgetSet& widgets, TimerSource& timerSource,
               const FormResources& resources = ProgramFormResources());
  ~TApplication() override;

  TApplication& OwningApplication() override { return *this; }

  void Initialize();
  // Makes a window of the given class from its layout; the first one made is the main window.
  template <class Form>
  void CreateForm(Form*& reference);
  // Shows the main window and runs the event loop until it is closed.
  void Run();

  int ExitCode() const { return exitCode_; }
  bool Terminated() const { return terminated_; }
  TForm* MainForm() const { return mainForm_; }
  TimerQueue& Timers() { return timers_; }
  widgetset::WidgetSet& Widgets() { return widgets_; }
  const SystemColors& Colors() const { return colors_; }

  // Calls an event handler. An error it raises ends it there and is reported to the user, who
  // may go on or end the program; either way no error leaves this call.
  void Dispatch(const TNotifyEvent& handler, TObject* sender);
  void FormClosed(TForm& form);

 private:
  bool AdoptForm(std::unique_ptr<TForm> form, const FormClassInfo& info);
  void HandleException(std::string_view message);
  void Terminate(int exitCode);

  widgetset::WidgetSet& widgets_;
  const SystemColors colors_;
  const FormResources& resources_;
  TimerQueue timers_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  int exitCode_ = 0;
};

template <class Form>
void TApplication::CreateForm(Form*& reference) {
  auto form = std::make_unique<Form>(this);
  Form* created = form.get();
  if (AdoptForm(std::move(form), FormClassOf<Form>())) reference = created;
}

// The application object of the running program, made by the platform's start-up.
extern TApplication* Application;
