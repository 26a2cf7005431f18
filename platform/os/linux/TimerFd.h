#pragma once

#include <optional>

#include "platform/TimerSource.h"

namespace linux_timer {

// A kernel timer on the monotonic clock that takes an absolute deadline to the nanosecond. Its
// descriptor turns readable once the deadline has passed, for an event loop to wait on; the
// handler then runs about a tenth of a millisecond after the deadline, much the same every time.
class TimerFd {
 public:
  // Raises std::system_error when the kernel has no timer to give.
  TimerFd();
  ~TimerFd();
  TimerFd(const TimerFd&) = delete;
  TimerFd& operator=(const TimerFd&) = delete;

  // The monotonic clock's time, on which deadlines are set.
  static TimePoint Now();

  int Descriptor() const { return fd_; }
  // Expires once at the deadline; nullopt disarms.
  void Arm(std::optional<TimePoint> deadline);
  // Takes the expiry that made the descriptor readable, which also disarms the timer; false when
  // there was none.
  bool Acknowledge();

 private:
  int fd_;
};

}  // namespace linux_timer
