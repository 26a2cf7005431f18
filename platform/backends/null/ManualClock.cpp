#include "platform/backends/null/ManualClock.h"

#include <algorithm>

#include "platform/TimerQueue.h"

void ManualClock::WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) {
  queue_ = &queue;
  deadline_ = deadline;
}

bool ManualClock::Grant(std::string_view timerName) {
  const auto refusal = std::ranges::find(refusals_, timerName);
  if (refusal == refusals_.end()) return true;
  refusals_.erase(refusal);
  return false;
}

void ManualClock::Advance(std::chrono::nanoseconds duration) {
  AdvanceTo(now_ + duration);
}

void ManualClock::AdvanceTo(TimePoint time) {
  while (deadline_ && *deadline_ <= time) {
    now_ = std::max(now_, *deadline_);
    queue_->DeliverDue();
  }
  now_ = std::max(now_, time);
}

void ManualClock::JumpTo(TimePoint time) {
  now_ = std::max(now_, time);
  AdvanceTo(now_);
}
