// The program on a system that gives no timer: its own start-up, on a timer source without a
// waitable timer, so that every start of a timer is refused.

#include "platform/backends/win32/Win32Platform.h"
#include "ui/Unit1.h"

int main() {
  const widgetset::Win32Platform platform(nullptr);
  RequireDerivedFormResource = true;
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return Application->ExitCode();
}
