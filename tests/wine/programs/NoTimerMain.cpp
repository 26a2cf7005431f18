// The program on a system that gives no timer: its own start-up, with a timer source that has no
// waitable timer, so that every start of a timer is refused.

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/backends/win32/Win32TimerSource.h"
#include "platform/backends/win32/Win32WidgetSet.h"
#include "ui/Unit1.h"

int main() {
  widgetset::Win32TimerSource timers(nullptr);
  widgetset::Win32WidgetSet widgets(timers);
  TApplication application(widgets, timers);
  Application = &application;
  RequireDerivedFormResource = true;
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return Application->ExitCode();
}
