#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/TimerSource.h"

// A clock that only moves when told to, for tests: Advance delivers every tick on the way at its
// exact due time, JumpTo delivers them late, as to a process that was held up. It can also refuse
// a timer, as a window system that has none left does.
class ManualClock : public TimerSource {
 public:
  TimePoint Now() const override { return now_; }
  void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) override;
  bool Grant(std::string_view timerName) override;

  // Moves the clock forward by `duration`, stopping at each deadline on the way.
  void Advance(std::chrono::nanoseconds duration);
  void AdvanceTo(TimePoint time);
  // Moves the clock to `time` in one step, then delivers what fell due on the way: each tick
  // finds Now() past its due time.
  void JumpTo(TimePoint time);
  // The next deadline asked for, if any.
  std::optional<TimePoint> NextWakeUp() const { return deadline_; }

  // The next start of the named timer is refused.
  void RefuseNextStartOf(std::string timerName) { refusals_.push_back(std::move(timerName)); }

 private:
  TimePoint now_{0};
  TimerQueue* queue_ = nullptr;
  std::optional<TimePoint> deadline_;
  std::vector<std::string> refusals_;
};
