#include <QTimer>
#include <algorithm>
#include <chrono>

#include "platform/backends/qt/QtTimerSource.h"

namespace widgetset {

// Workaround(Qt): Qt's precise timer counts whole milliseconds from when it is started, and
// rounds its wait up to one once more, so it is started for the time left to the deadline to the
// nearest millisecond: rounding up as well would make every tick late by a millisecond on
// average (bench/timing/timing_bench with -DFOURBARS_QT_PORTABLE_TIMER=ON shows the lateness).
// After a ring that comes early the queue sets the deadline again, for the rest.
struct QtTimerSource::Alarm {
  QTimer timer;
};

QtTimerSource::QtTimerSource() : alarm_(std::make_unique<Alarm>()) {
  alarm_->timer.setSingleShot(true);
  alarm_->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&alarm_->timer, &QTimer::timeout, [this] { Ring(); });
}

QtTimerSource::~QtTimerSource() = default;

TimePoint QtTimerSource::Now() const {
  return std::chrono::steady_clock::now().time_since_epoch();
}

void QtTimerSource::Arm(std::optional<TimePoint> deadline) {
  if (!deadline) {
    alarm_->timer.stop();
    return;
  }
  const TimePoint left = std::max(*deadline - Now(), TimePoint(0));
  alarm_->timer.start(std::chrono::round<std::chrono::milliseconds>(left));
}

}  // namespace widgetset
