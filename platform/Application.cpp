#include "platform/Application.h"

#include <cstdio>
#include <exception>

#include "platform/Errors.h"
#include "platform/FormLoader.h"
#include "platform/Timer.h"

TApplication* Application = nullptr;

TApplication::TApplication(widgetset::WidgetSet& widgets, TimerSource& timerSource)
    : TComponent(nullptr),
      widgets_(widgets),
      colors_(widgets.DesktopColor()),
      timers_(timerSource, [this](TTimer& timer) { Dispatch(timer.OnTimer, &timer); }) {}

TApplication::TApplication(widgetset::WidgetSet& widgets, TimerSource& timerSource,
                           const FormResources& resources)
    : TApplication(widgets, timerSource) {
  resources_ = &resources;
}

TApplication::~TApplication() {
  // The windows' timers leave the queue as they go, so they go while it is still here.
  timers_.Close();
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
  if (terminated_ && mainForm_ == nullptr) return false;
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
    if (mainForm_ == nullptr) {
      FailStartUp(error.what());
    } else {
      HandleException(error.what());
    }
    return false;
  }
  TForm& adopted = static_cast<TForm&>(InsertComponent(std::move(form)));
  if (mainForm_ == nullptr) mainForm_ = &adopted;
  return true;
}

void TApplication::Run() {
  if (terminated_ || mainForm_ == nullptr) return;
  mainForm_->Show();
  widgets_.RunLoop();
}

void TApplication::Dispatch(const TNotifyEvent& handler, TObject* sender) {
  if (terminated_ || !handler) return;
  try {
    handler(sender);
  } catch (const std::exception& error) {
    HandleException(error.what());
  } catch (...) {
    HandleException("Unknown error");
  }
  if (mainForm_ != nullptr) mainForm_->PresentDrawing();
}

void TApplication::FormClosed(TForm& form) {
  if (&form == mainForm_) Terminate(0);
}

void TApplication::FailStartUp(std::string_view message) {
  // Where nobody sees the box (no screen, a service) the line is the only trace left.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  HandleException(message);
  // Without its window system or its first window the program cannot go on, whatever the user
  // chose.
  Terminate(1);
}

void TApplication::HandleException(std::string_view message) {
  // No tick may run a handler while the user reads the box.
  timers_.Hold();
  const widgetset::ErrorChoice choice = widgets_.ShowError(message);
  timers_.Release();
  if (choice == widgetset::ErrorChoice::EndProgram) Terminate(1);
}

void TApplication::Terminate(int exitCode) {
  if (terminated_) return;
  terminated_ = true;
  exitCode_ = exitCode;
  timers_.Close();
  widgets_.QuitLoop();
}
