#include <QApplication>

#include "platform/Forms.h"
#include "platform/Platform.h"
#include "platform/backends/qt/QtStartUp.h"
#include "platform/backends/qt/QtTimerSource.h"
#include "platform/backends/qt/QtWidgetSet.h"

struct Platform::Parts {
  // The program reads no command line: Qt is given the program's name only.
  int argc = 1;
  char* argv[2];
  widgetset::QtStartUp startUp;  // before Qt, which it makes ready to start
  QApplication qt;
  widgetset::QtWidgetSet widgets;
  widgetset::QtTimerSource timers;
  TApplication application{widgets, timers};

  explicit Parts(char* programName) : argv{programName, nullptr}, qt(argc, argv) {
    startUp.Started();
  }
};

Platform::Platform(int argc, char* argv[])
    : parts_(std::make_unique<Parts>(argc > 0 ? argv[0] : const_cast<char*>("fourbars"))) {
  ::Application = &parts_->application;
}

Platform::~Platform() {
  ::Application = nullptr;
}
