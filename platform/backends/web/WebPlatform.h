#pragma once

#include <memory>

#include "platform/Application.h"
#include "platform/backends/web/WebTimerSource.h"
#include "platform/backends/web/WebWidgetSet.h"

namespace widgetset {

// The web backend's start-up: the timer source, the widget set whose loop waits for it, and the
// application on them, `Application` while it lives.
class WebPlatform {
 public:
  WebPlatform() : WebPlatform(std::make_unique<WebTimerSource>()) {}
  // On a timer source of the caller's, such as a test's that refuses timers.
  explicit WebPlatform(std::unique_ptr<WebTimerSource> timerSource);
  ~WebPlatform();
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  std::unique_ptr<WebTimerSource> timers;
  WebWidgetSet widgets{*timers};
  TApplication application{widgets, *timers};
};

}  // namespace widgetset
