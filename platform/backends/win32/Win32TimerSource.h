#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/TimerSource.h"

namespace widgetset {

// Ticks from one waitable timer, set for the queue's earliest deadline on the performance
// counter's clock. The event loop waits on WaitHandle() beside the message queue and calls
// Expired() when it is signalled. A high-resolution timer (Windows 10, version 1803 on) fires
// within a fraction of a millisecond; elsewhere an ordinary one fires on the next tick of the
// system clock. Without any timer the source refuses every grant.
class Win32TimerSource : public TimerSource {
 public:
  Win32TimerSource();
  // Takes over a waitable timer's HANDLE; with none, the source stands for a system that gives
  // no timer.
  explicit Win32TimerSource(void* timer);
  ~Win32TimerSource() override;
  Win32TimerSource(const Win32TimerSource&) = delete;
  Win32TimerSource& operator=(const Win32TimerSource&) = delete;

  TimePoint Now() const override;
  void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) override;
  bool Grant(std::string_view) override { return timer_ != nullptr; }

  // The waitable timer's HANDLE; null when the system gave none.
  void* WaitHandle() const { return timer_; }
  // The timer was signalled and the wait has reset it: delivers what is due.
  void Expired();
  // For loops that are not ours (moving or sizing the window, a menu, a message box): delivers
  // what is due if the timer has been signalled meanwhile.
  void DeliverIfExpired();

 private:
  void Arm(TimePoint deadline);

  void* timer_;
  std::int64_t countsPerSecond_;
  TimerQueue* queue_ = nullptr;
  std::optional<TimePoint> deadline_;
};

}  // namespace widgetset
