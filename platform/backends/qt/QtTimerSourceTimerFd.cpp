#include <QSocketNotifier>

#include "platform/backends/qt/QtTimerSource.h"
#include "platform/os/linux/TimerFd.h"

namespace widgetset {

// Qt's event loop waits on the kernel timer's descriptor among its others.
struct QtTimerSource::Alarm {
  linux_timer::TimerFd timer;
  QSocketNotifier expired{timer.Descriptor(), QSocketNotifier::Read};
  std::optional<TimePoint> armed;

  ~Alarm() { expired.setEnabled(false); }
};

QtTimerSource::QtTimerSource() : alarm_(std::make_unique<Alarm>()) {
  QObject::connect(&alarm_->expired, &QSocketNotifier::activated, [this] {
    // The timer is single-shot: once read it is disarmed and no longer wakes the loop, even when
    // no next deadline is set now.
    if (!alarm_->timer.Acknowledge()) return;
    alarm_->armed.reset();
    Ring();
  });
}

QtTimerSource::~QtTimerSource() = default;

TimePoint QtTimerSource::Now() const {
  return linux_timer::TimerFd::Now();
}

void QtTimerSource::Arm(std::optional<TimePoint> deadline) {
  if (deadline == alarm_->armed) return;
  alarm_->timer.Arm(deadline);
  alarm_->armed = deadline;
}

}  // namespace widgetset
