#include "platform/Forms.h"
#include "platform/Platform.h"
#include "platform/backends/web/WebTimerSource.h"
#include "platform/backends/web/WebWidgetSet.h"

struct Platform::Parts {
  widgetset::WebTimerSource timers;
  widgetset::WebWidgetSet widgets{timers};
  TApplication application{widgets, timers};
};

// The program reads no command line; a page has none.
Platform::Platform(int, char*[]) : parts_(std::make_unique<Parts>()) {
  ::Application = &parts_->application;
}

Platform::~Platform() {
  ::Application = nullptr;
}
