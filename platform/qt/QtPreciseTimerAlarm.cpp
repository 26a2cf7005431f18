#include <QTimer>
#include <algorithm>
#include <chrono>

#include "platform/qt/QtAlarm.h"

namespace widgetset {

namespace {

// Qt's precise timer counts whole milliseconds from when it is started, so it is started for the
// time left to the deadline, rounded up; it may still ring a fraction of a millisecond early by
// the steady clock.
class QtPreciseTimerAlarm : public QtAlarm {
 public:
  explicit QtPreciseTimerAlarm(std::function<void()> ring) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, std::move(ring));
  }

  TimePoint Now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }

  void Set(std::optional<TimePoint> deadline) override {
    if (!deadline) {
      timer_.stop();
      return;
    }
    const TimePoint left = std::max(*deadline - Now(), TimePoint(0));
    timer_.start(std::chrono::ceil<std::chrono::milliseconds>(left));
  }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<QtAlarm> MakeAlarm(std::function<void()> ring) {
  return std::make_unique<QtPreciseTimerAlarm>(std::move(ring));
}

}  // namespace widgetset
