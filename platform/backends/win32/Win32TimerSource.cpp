#include "platform/backends/win32/Win32TimerSource.h"

#include <algorithm>

#include "platform/TimerQueue.h"
#include "platform/backends/win32/Win32Api.h"

namespace widgetset {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// Workaround(mingw-w64): the flag is from Windows 10, version 1803, and older headers lack it
// (Debian 12's mingw-w64 does not define it).
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

HANDLE CreateTimer() {
  // Systems that predate the flag refuse it (ERROR_INVALID_PARAMETER).
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  return timer;
}

std::int64_t CountsPerSecond() {
  // Never fails on Windows XP and later.
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

}  // namespace

Win32TimerSource::Win32TimerSource() : Win32TimerSource(CreateTimer()) {}

Win32TimerSource::Win32TimerSource(void* timer)
    : timer_(timer), countsPerSecond_(CountsPerSecond()) {}

Win32TimerSource::~Win32TimerSource() {
  if (timer_ != nullptr) CloseHandle(timer_);
}

TimePoint Win32TimerSource::Now() const {
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  // Whole seconds and the remainder apart, so that nothing overflows however long the system
  // has been running.
  const std::int64_t seconds = counter.QuadPart / countsPerSecond_;
  const std::int64_t rest = counter.QuadPart % countsPerSecond_;
  return std::chrono::seconds(seconds) +
         std::chrono::nanoseconds(rest * 1'000'000'000 / countsPerSecond_);
}

void Win32TimerSource::WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) {
  queue_ = &queue;
  deadline_ = deadline;
  if (timer_ == nullptr) return;
  if (deadline) {
    Arm(*deadline);
  } else {
    CancelWaitableTimer(timer_);
  }
}

void Win32TimerSource::Arm(TimePoint deadline) {
  // Set relative to the counter's now rather than as a calendar time, which the user or the
  // time service may move. Negative due times are relative, in units of 100 ns: rounded up, and
  // one unit for a deadline already passed.
  const std::int64_t wait = (deadline - Now()).count();
  LARGE_INTEGER due;
  due.QuadPart = -std::max<std::int64_t>((wait + 99) / 100, 1);
  SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
}

void Win32TimerSource::Expired() {
  // The timer's clock and the counter may disagree by a little; after a wake-up before the
  // deadline the queue sets it again, for the rest.
  if (deadline_ && queue_ != nullptr) queue_->DeliverDue();
}

void Win32TimerSource::DeliverIfExpired() {
  if (timer_ != nullptr && WaitForSingleObject(timer_, 0) == WAIT_OBJECT_0) Expired();
}

}  // namespace widgetset
