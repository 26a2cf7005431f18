#pragma once

#include "platform/Application.h"
#include "platform/backends/win32/Win32TimerSource.h"
#include "platform/backends/win32/Win32WidgetSet.h"

namespace widgetset {

// The Win32 backend's start-up: the timer source, the widget set whose loop waits for it, and the
// application on them, `Application` while it lives.
class Win32Platform {
 public:
  // On a waitable timer of its own.
  Win32Platform();
  // On a waitable timer's HANDLE, which it takes over; null stands for a system that gives no
  // timer.
  explicit Win32Platform(void* waitableTimer);
  ~Win32Platform();
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  Win32TimerSource timers;
  Win32WidgetSet widgets{timers};
  TApplication application{widgets, timers};
};

}  // namespace widgetset
