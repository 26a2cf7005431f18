#include <QTimer>
#include <algorithm>
#include <chrono>

#include "platform/backends/qt/QtAlarm.h"

namespace widgetset {

namespace {

// Qt's precise timer counts whole milliseconds from when it is started, and rounds its wait up to
// one once more, so it is started for the time left to the deadline to the nearest millisecond:
// rounding up as well would make every tick late by a millisecond on average. After a ring that
// comes early the queue sets the deadline again, for the rest.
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
    timer_.start(std::chrono::round<std::chrono::milliseconds>(left));
  }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<QtAlarm> MakeAlarm(std::function<void()> ring) {
  return std::make_unique<QtPreciseTimerAlarm>(std::move(ring));
}

}  // namespace widgetset
