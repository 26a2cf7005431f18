/*
 * Passes the latest deadline to a single alarm and, when it rings, has the queue that set it
 * deliver.
 */
#include "platform/backends/qt/QtTimerSource.h"

#include "platform/TimerQueue.h"
#include "platform/backends/qt/QtAlarm.h"

namespace widgetset {

QtTimerSource::QtTimerSource() : alarm_(MakeAlarm([this] { Ring(); })) {}

QtTimerSource::~QtTimerSource() = default;

TimePoint QtTimerSource::Now() const {
  return alarm_->Now();
}

void QtTimerSource::WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) {
  queue_ = &queue;
  deadline_ = deadline;
  alarm_->Set(deadline);
}

void QtTimerSource::Ring() {
  // A ring before the first WakeAt, or after one with nullopt, delivers nothing.
  if (deadline_ && queue_ != nullptr) queue_->DeliverDue();
}

}  // namespace widgetset
