#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/TimerSource.h"

namespace widgetset {

class QtAlarm;

// Ticks from the Qt event loop, woken by one alarm set for the earliest deadline. Where the
// kernel has a timer for absolute deadlines (Linux's timerfd) the alarm is that timer; Qt's own
// timers count in whole milliseconds and round the wait up a second time when polling, so ticks
// would come up to 2 ms late by a varying amount. Elsewhere the alarm is Qt's precise timer, which
// may ring a little early; the queue then sets the same deadline again.
class QtTimerSource : public TimerSource {
 public:
  QtTimerSource();
  ~QtTimerSource() override;
  QtTimerSource(const QtTimerSource&) = delete;
  QtTimerSource& operator=(const QtTimerSource&) = delete;

  TimePoint Now() const override;
  void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) override;
  bool Grant(std::string_view) override { return true; }

 private:
  void Ring();

  std::unique_ptr<QtAlarm> alarm_;
  TimerQueue* queue_ = nullptr;
  std::optional<TimePoint> deadline_;  // what the queue asked for
};

}  // namespace widgetset
