// The program on a window system that refuses its window class: its own start-up, with the widget
// set started twice, so that the second registration of the same class fails as any failing call
// of the window system would, and the program has to say why it cannot go on.

#include "platform/Platform.h"
#include "ui/Unit1.h"

int main(int argc, char* argv[]) {
  const Platform platform(argc, argv);
  RequireDerivedFormResource = true;
  Application->Initialize();
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return Application->ExitCode();
}
