#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/TimerSource.h"

namespace widgetset {

// One wake-up of Qt's event loop at an absolute time on the alarm's own clock.
class QtAlarm {
 public:
  virtual ~QtAlarm() = default;
  virtual TimePoint Now() const = 0;
  // Rings once, from the event loop, when the deadline is near or past; nullopt or another
  // deadline replaces the one set. A ring may come a little early, but never for a deadline
  // that was replaced.
  virtual void Set(std::optional<TimePoint> deadline) = 0;
};

// The most punctual alarm the system offers.
std::unique_ptr<QtAlarm> MakeAlarm(std::function<void()> ring);

}  // namespace widgetset
