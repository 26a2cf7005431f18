#include "platform/qt/QtTimerSource.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/TimerQueue.h"

namespace widgetset {

namespace {

int CreateTimerFd() {
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  return fd;
}

timespec ToTimespec(TimePoint time) {
  using namespace std::chrono;
  const auto seconds = duration_cast<std::chrono::seconds>(time);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((time - seconds).count())};
}

}  // namespace

QtTimerSource::QtTimerSource()
    : timerFd_(CreateTimerFd()), expired_(timerFd_, QSocketNotifier::Read) {
  QObject::connect(&expired_, &QSocketNotifier::activated, [this] { Fire(); });
}

QtTimerSource::~QtTimerSource() {
  expired_.setEnabled(false);
  close(timerFd_);
}

TimePoint QtTimerSource::Now() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void QtTimerSource::WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) {
  queue_ = &queue;
  deadline_ = deadline;
  Arm(deadline);
}

void QtTimerSource::Arm(std::optional<TimePoint> deadline) {
  if (deadline == armed_) return;
  // An all-zero expiry disarms, so a deadline is never allowed to become zero; the clock's
  // time since boot is far past that anyway.
  itimerspec setting{};
  if (deadline) setting.it_value = ToTimespec(std::max(*deadline, TimePoint(1)));
  timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &setting, nullptr);
  armed_ = deadline;
}

void QtTimerSource::Fire() {
  // The timer is single-shot: once read it is disarmed and no longer wakes the loop, even when
  // the queue, being held, does not ask for the next deadline now.
  std::uint64_t expirations = 0;
  if (read(timerFd_, &expirations, sizeof expirations) < 0) return;
  armed_.reset();
  if (deadline_ && queue_ != nullptr) queue_->DeliverDue();
}

}  // namespace widgetset
