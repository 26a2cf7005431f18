#include "app/record/HeadlessStart.h"

#include <stdexcept>
#include <string>

#include "animation/Sequence.h"
#include "ui/Unit1.h"

void StartHeadlessProgram(TApplication& application, const widgetset::NullWidgetSet& widgets) {
  Shift = 0;
  FigureRow = 0;
  Form1 = nullptr;
  RequireDerivedFormResource = true;
  application.Initialize();
  application.CreateForm(Form1);
  if (Form1 == nullptr) {
    throw std::runtime_error("TForm1 was not built: " +
                             (widgets.errors.empty() ? std::string() : widgets.errors.front()));
  }
}

void StopHeadlessProgram() {
  Form1 = nullptr;
  RequireDerivedFormResource = false;
}
