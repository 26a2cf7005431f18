#pragma once

#include <QSocketNotifier>
#include <optional>

#include "platform/TimerSource.h"

namespace widgetset {

// Ticks from the Qt event loop, woken by one kernel timer armed for the earliest deadline on the
// monotonic clock. Qt's own timers count in whole milliseconds and round the wait up a second
// time when polling, so ticks would come up to 2 ms late by a varying amount; the kernel timer
// takes the deadline to the nanosecond, and the handler runs about a tenth of a millisecond after
// it, much the same every time.
class QtTimerSource : public TimerSource {
 public:
  QtTimerSource();
  ~QtTimerSource() override;
  QtTimerSource(const QtTimerSource&) = delete;
  QtTimerSource& operator=(const QtTimerSource&) = delete;

  TimePoint Now() const override;
  void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) override;
  bool Grant(const TTimer&) override { return true; }

 private:
  void Arm(std::optional<TimePoint> deadline);
  void Fire();

  int timerFd_;
  QSocketNotifier expired_;
  TimerQueue* queue_ = nullptr;
  std::optional<TimePoint> deadline_;  // what the queue asked for
  std::optional<TimePoint> armed_;     // what the kernel timer is set to
};

}  // namespace widgetset
