#pragma once

#include <chrono>
#include <optional>

class TTimer;
class TimerQueue;

// Time since an arbitrary start of the source's clock.
using TimePoint = std::chrono::nanoseconds;

// Where timer ticks come from: a clock, a single wake-up call, and the window system's grant of
// a timer. The queue keeps the timers' rules; a source only says what time it is and wakes the
// queue when asked to.
class TimerSource {
 public:
  virtual ~TimerSource() = default;

  virtual TimePoint Now() const = 0;
  // From now on, call queue.DeliverDue() once Now() has reached the deadline; nullopt cancels.
  virtual void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) = 0;
  // False when the window system has no timer left for this one.
  virtual bool Grant(const TTimer& timer) = 0;
};
