#include "platform/qt/QtTimerSource.h"

#include "platform/TimerQueue.h"

namespace widgetset {

QtTimerSource::QtTimerSource() {
  clock_.start();
  wakeUp_.setSingleShot(true);
  wakeUp_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&wakeUp_, &QTimer::timeout, [this] { Fire(); });
}

TimePoint QtTimerSource::Now() const { return std::chrono::nanoseconds(clock_.nsecsElapsed()); }

void QtTimerSource::WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) {
  queue_ = &queue;
  deadline_ = deadline;
  Arm();
}

void QtTimerSource::Arm() {
  if (!deadline_) {
    wakeUp_.stop();
    return;
  }
  // Qt counts in whole milliseconds; rounding up never wakes us before the deadline.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Now());
  wakeUp_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void QtTimerSource::Fire() {
  if (!deadline_) return;
  if (Now() < *deadline_) {
    Arm();
    return;
  }
  queue_->DeliverDue();
}

}  // namespace widgetset
