#include "app/record/HeadlessStart.h"

#include <stdexcept>
#include <string>

#include "animation/Sequence.h"
#include "ui/Unit1.h"

std::unique_ptr<TApplication> StartProgram(widgetset::NullWidgetSet& widgets, TimerSource& clock) {
  Shift = 0;
  FigureRow = 0;
  Form1 = nullptr;
  RequireDerivedFormResource = true;
  auto app = std::make_unique<TApplication>(widgets, clock);
  app->Initialize();
  app->CreateForm(Form1);
  if (Form1 == nullptr) {
    throw std::runtime_error("TForm1 was not built: " +
                             (widgets.errors.empty() ? std::string() : widgets.errors.front()));
  }
  return app;
}

void StopProgram(std::unique_ptr<TApplication>& app) {
  app.reset();
  Form1 = nullptr;
  RequireDerivedFormResource = false;
}
