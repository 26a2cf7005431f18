#pragma once

#include <memory>
#include <string_view>

#include "platform/ApplicationServices.h"
#include "platform/Forms.h"
#include "platform/WidgetSet.h"

// The layouts linked into the program: defined by the build from the program's layout files, so
// that a program is linked with its layouts or without them and nothing registers itself.
const FormResources& ProgramFormResources();

// The application object: the root of the ownership chain, its windows and the event loop, on
// the services the components reach it by.
class TApplication : public TComponent, public ApplicationServices {
 public:
  // Windows are made from the program's own layouts, or from `resources`, which must outlive the
  // application.
  TApplication(widgetset::WidgetSet& widgets, TimerSource& timerSource);
  TApplication(widgetset::WidgetSet& widgets, TimerSource& timerSource,
               const FormResources& resources);
  ~TApplication() override;

  ApplicationServices& OwningApplication() override { return *this; }

  // Starts the window system; an error it raises ends the program as a failed start-up does.
  void Initialize();
  // Makes a window of the given class from its layout; the first one made is the main window.
  template <class Form>
  void CreateForm(Form*& reference);
  // Shows the main window and runs the event loop until it is closed.
  void Run();

 private:
  bool AdoptForm(std::unique_ptr<TForm> form, const FormClassInfo& info,
                 const FormResources& resources);

  const FormResources* resources_ = nullptr;  // null: the program's
};

template <class Form>
void TApplication::CreateForm(Form*& reference) {
  auto form = std::make_unique<Form>(this);
  Form* created = form.get();
  // The program's layouts are named here, in the program's own code, so that the linker takes
  // them from the window classes' library.
  const FormResources& resources = resources_ != nullptr ? *resources_ : ProgramFormResources();
  if (AdoptForm(std::move(form), FormClassOf<Form>(), resources)) reference = created;
}

// The application object of the running program, made by the platform's start-up.
extern TApplication* Application;
