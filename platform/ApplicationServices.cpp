#include "platform/ApplicationServices.h"

#include <cstdio>
#include <exception>

#include "platform/Timer.h"

ApplicationServices::ApplicationServices(widgetset::WidgetSet& widgets, TimerSource& timerSource)
    : widgets_(widgets),
      colors_(widgets.DesktopColor()),
      timers_(timerSource, [this](TTimer& timer) { Dispatch(timer.OnTimer, &timer); }) {}

void ApplicationServices::Dispatch(const TNotifyEvent& handler, TObject* sender) {
  if (terminated_ || !handler) return;
  try {
    handler(sender);
  } catch (const std::exception& error) {
    HandleException(error.what());
  } catch (...) {
    HandleException("Unknown error");
  }
  if (presentDrawing_) presentDrawing_();
}

void ApplicationServices::FormClosed(TForm& form) {
  if (&form == mainForm_) Terminate(0);
}

void ApplicationServices::FormLost(TForm& form) {
  if (&form == mainForm_) Terminate(1);
}

void ApplicationServices::SetMainForm(TForm& form, std::function<void()> presentDrawing) {
  mainForm_ = &form;
  presentDrawing_ = std::move(presentDrawing);
}

void ApplicationServices::FailStartUp(std::string_view message) {
  // Where nobody sees the box (no screen, a service) the line is the only trace left.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  HandleException(message);
  // Without its window system or its first window the program cannot go on, whatever the user
  // chose.
  Terminate(1);
}

void ApplicationServices::HandleException(std::string_view message) {
  // What the handler drew before it failed is on the screen while the user reads the box.
  if (presentDrawing_) presentDrawing_();
  // No tick may run a handler while the user reads the box.
  timers_.Hold();
  const widgetset::ErrorChoice choice = widgets_.ShowError(message);
  timers_.Release();
  if (choice == widgetset::ErrorChoice::EndProgram) Terminate(1);
}

void ApplicationServices::Terminate(int exitCode) {
  if (terminated_) return;
  terminated_ = true;
  exitCode_ = exitCode;
  timers_.Close();
  widgets_.QuitLoop();
}
