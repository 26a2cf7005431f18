#pragma once

#include <utility>

#include "platform/Application.h"
#include "platform/backends/null/ManualClock.h"
#include "platform/backends/null/NullWidgetSet.h"

namespace widgetset {

// The null backend's start-up: a running application without a window system, on the widget set
// without windows and the manual clock, and `Application` while it lives. Its event loop returns
// at once; time moves when the clock is told to. A test may put a variant of either in their
// place, such as a clock that wakes late or a widget set that keeps what it was asked.
template <class Clock = ManualClock, class Widgets = NullWidgetSet>
class NullPlatform {
 public:
  NullPlatform() : application(widgets, clock) {}
  // Windows made from `resources` instead of the program's layouts; they must outlive this.
  explicit NullPlatform(const FormResources& resources) : application(widgets, clock, resources) {}
  ~NullPlatform() { ::Application = outer_; }
  NullPlatform(const NullPlatform&) = delete;
  NullPlatform& operator=(const NullPlatform&) = delete;

  Widgets widgets;
  Clock clock;
  TApplication application;

 private:
  TApplication* outer_ = std::exchange(::Application, &application);
};

}  // namespace widgetset
