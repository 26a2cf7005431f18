#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "platform/TimerSource.h"

namespace widgetset {

// Ticks from the Qt event loop: one precise single-shot timer, armed for the earliest deadline.
class QtTimerSource : public TimerSource {
 public:
  QtTimerSource();

  TimePoint Now() const override;
  void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) override;
  bool Grant(const TTimer&) override { return true; }

 private:
  void Arm();
  void Fire();

  QElapsedTimer clock_;
  QTimer wakeUp_;
  TimerQueue* queue_ = nullptr;
  std::optional<TimePoint> deadline_;
};

}  // namespace widgetset
