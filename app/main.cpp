#include "platform/Platform.h"
#include "ui/Unit1.h"

int main(int argc, char* argv[]) {
  const Platform platform(argc, argv);
  RequireDerivedFormResource = true;
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return Application->ExitCode();
}
