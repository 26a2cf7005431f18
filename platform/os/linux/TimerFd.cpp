#include "platform/os/linux/TimerFd.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace linux_timer {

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

TimerFd::TimerFd() : fd_(CreateTimerFd()) {}

TimerFd::~TimerFd() {
  close(fd_);
}

TimePoint TimerFd::Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void TimerFd::Arm(std::optional<TimePoint> deadline) {
  // An all-zero expiry disarms, so a deadline is never allowed to become zero; the clock's
  // time since boot is far past that anyway.
  itimerspec setting{};
  if (deadline) setting.it_value = ToTimespec(std::max(*deadline, TimePoint(1)));
  timerfd_settime(fd_, TFD_TIMER_ABSTIME, &setting, nullptr);
}

bool TimerFd::Acknowledge() {
  std::uint64_t expirations = 0;
  return read(fd_, &expirations, sizeof expirations) >= 0;
}

}  // namespace linux_timer
