#pragma once

#include <chrono>
#include <optional>
#include <string_view>

class TimerQueue;

// Time since an arbitrary start of the source's clock.
using TimePoint = std::chrono::nanoseconds;

// Where timer ticks come from: a clock, a single wake-up call, and the window system's grant of
// a timer. The queue keeps the timers' rules; a source only says what time it is and wakes the
// queue when asked to.
//
// A backend makes its source together with its WidgetSet, and the wake-up is part of the event
// loop's wait: whatever the source waits on (Linux's timerfd among Qt's descriptors, a Win32
// waitable timer in the loop's MsgWaitForMultipleObjectsEx) is waited on by WidgetSet::RunLoop
// and by every modal loop the backend runs, such as ShowError's, so that a wake-up is seen
// while the loop sleeps and acted on between two events. Every call, both ways, happens on the
// thread that runs the loop.
class TimerSource {
 public:
  virtual ~TimerSource() = default;

  // Never goes back.
  virtual TimePoint Now() const = 0;
  // From now on, call queue.DeliverDue() once Now() has reached the deadline, from the event
  // loop, never from inside WakeAt; nullopt cancels. Each call replaces the deadline before it,
  // and the source arms itself for the deadline itself, not for a delay measured from now, so
  // late wake-ups do not add up. A wake-up may come a little early: the queue then finds nothing
  // due and asks for the same deadline again.
  virtual void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) = 0;
  // False when the window system has no timer left for the named one.
  virtual bool Grant(std::string_view timerName) = 0;
};
