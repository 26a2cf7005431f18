#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/TimerQueue.h"
#include "platform/TimerSource.h"

namespace widgetset {

// Ticks from the Qt event loop, woken by one alarm set for the earliest deadline. Where the
// kernel has a timer for absolute deadlines (Linux's timerfd) the alarm is that timer
// (QtTimerSourceTimerFd.cpp); Qt's own timers count in whole milliseconds and round the wait up a
// second time when polling, so ticks would come up to 2 ms late by a varying amount. Elsewhere the
// alarm is Qt's precise timer (QtTimerSourcePrecise.cpp), which may ring a little early; the
// queue then sets the same deadline again. The build chooses one.
class QtTimerSource : public TimerSource {
 public:
  QtTimerSource();
  ~QtTimerSource() override;
  QtTimerSource(const QtTimerSource&) = delete;
  QtTimerSource& operator=(const QtTimerSource&) = delete;

  TimePoint Now() const override;
  void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) override {
    queue_ = &queue;
    deadline_ = deadline;
    Arm(deadline);
  }
  bool Grant(std::string_view) override { return true; }

 private:
  struct Alarm;

  // Rings the alarm once, from the event loop, when the deadline is near or past; nullopt or
  // another deadline replaces the one set. A ring may come a little early, but never for a
  // deadline that was replaced.
  void Arm(std::optional<TimePoint> deadline);
  void Ring() {
    if (deadline_ && queue_ != nullptr) queue_->DeliverDue();
  }

  std::unique_ptr<Alarm> alarm_;
  TimerQueue* queue_ = nullptr;
  std::optional<TimePoint> deadline_;  // what the queue asked for
};

}  // namespace widgetset
