#include "platform/Forms.h"
#include "platform/Platform.h"
#include "platform/backends/win32/Win32TimerSource.h"
#include "platform/backends/win32/Win32WidgetSet.h"

struct Platform::Parts {
  widgetset::Win32TimerSource timers;
  widgetset::Win32WidgetSet widgets{timers};
  TApplication application{widgets, timers};
};

// The program reads no command line.
Platform::Platform(int, char*[]) : parts_(std::make_unique<Parts>()) {
  ::Application = &parts_->application;
}

Platform::~Platform() {
  ::Application = nullptr;
}
