#include <QSocketNotifier>

#include "platform/backends/qt/QtAlarm.h"
#include "platform/os/linux/TimerFd.h"

namespace widgetset {

namespace {

// Qt's event loop waits on the kernel timer's descriptor among its others.
class QtTimerFdAlarm : public QtAlarm {
 public:
  explicit QtTimerFdAlarm(std::function<void()> ring)
      : ring_(std::move(ring)), expired_(timer_.Descriptor(), QSocketNotifier::Read) {
    QObject::connect(&expired_, &QSocketNotifier::activated, [this] { Expired(); });
  }
  ~QtTimerFdAlarm() override { expired_.setEnabled(false); }

  TimePoint Now() const override { return linux_timer::TimerFd::Now(); }

  void Set(std::optional<TimePoint> deadline) override {
    if (deadline == armed_) return;
    timer_.Arm(deadline);
    armed_ = deadline;
  }

 private:
  // The timer is single-shot: once read it is disarmed and no longer wakes the loop, even when
  // no next deadline is set now.
  void Expired() {
    if (!timer_.Acknowledge()) return;
    armed_.reset();
    ring_();
  }

  std::function<void()> ring_;
  linux_timer::TimerFd timer_;
  QSocketNotifier expired_;
  std::optional<TimePoint> armed_;
};

}  // namespace

std::unique_ptr<QtAlarm> MakeAlarm(std::function<void()> ring) {
  return std::make_unique<QtTimerFdAlarm>(std::move(ring));
}

}  // namespace widgetset
