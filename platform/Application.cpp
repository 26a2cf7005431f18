#include "platform/Application.h"

#include <exception>

#include "platform/Errors.h"
#include "platform/FormLoader.h"

TApplication* Application = nullptr;

TApplication::TApplication(widgetset::WidgetSet& widgets, TimerSource& timerSource)
    : TComponent(nullptr), ApplicationServices(widgets, timerSource) {}

TApplication::TApplication(widgetset::WidgetSet& widgets, TimerSource& timerSource,
                           const FormResources& resources)
    : TApplication(widgets, timerSource) {
  resources_ = &resources;
}

TApplication::~TApplication() {
  // The windows' timers leave the queue as they go, so they go while it is still here.
  Timers().Close();
  DestroyComponents();
}

void TApplication::Initialize() {
  try {
    widgets_.Initialize();
  } catch (const std::exception& error) {
    FailStartUp(error.what());
  }
}

bool TApplication::AdoptForm(std::unique_ptr<TForm> form, const FormClassInfo& info,
                             const FormResources& resources) {
  // After a start-up that failed there is no program to make windows for.
  if (Terminated() && MainForm() == nullptr) return false;
  try {
    const std::string_view* layout = resources.Find(info.className);
    if (layout != nullptr) {
      LoadForm(*form, *layout, info);
    } else if (RequireDerivedFormResource) {
      throw EResNotFound("Form resource " + info.className +
                         " not found. For resourceless forms CreateNew constructor must be used."
                         " See the global variable RequireDerivedFormResource.");
    }
    form->CreateWindow(widgets_);
  } catch (const std::exception& error) {
    if (MainForm() == nullptr) {
      FailStartUp(error.what());
    } else {
      HandleException(error.what());
    }
    return false;
  }
  TForm& adopted = static_cast<TForm&>(InsertComponent(std::move(form)));
  if (MainForm() == nullptr) SetMainForm(adopted, [&adopted] { adopted.PresentDrawing(); });
  return true;
}

void TApplication::Run() {
  if (Terminated() || MainForm() == nullptr) return;
  MainForm()->Show();
  widgets_.RunLoop();
}
