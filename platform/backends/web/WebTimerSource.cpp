#include "platform/backends/web/WebTimerSource.h"

#include <emscripten.h>

#include <chrono>

#include "platform/TimerQueue.h"

namespace widgetset {

namespace {

using Milliseconds = std::chrono::duration<double, std::milli>;

// clang-format off
EM_JS(double, fourbars_now, (), { return performance.now(); });
EM_JS(void, fourbars_wake_at, (double deadline), { FourbarsPage.wakeAt(deadline); });
EM_JS(void, fourbars_wake_never, (), { FourbarsPage.wakeAt(null); });
// clang-format on

}  // namespace

WebTimerSource::~WebTimerSource() {
  fourbars_wake_never();
}

TimePoint WebTimerSource::Now() const {
  // To the nearest nanosecond: a time in milliseconds such as 321.9 has no exact double, and cut
  // off it would read as just before the deadline it stands for.
  return std::chrono::round<TimePoint>(Milliseconds(fourbars_now()));
}

void WebTimerSource::WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) {
  queue_ = &queue;
  deadline_ = deadline;
  if (deadline) {
    fourbars_wake_at(Milliseconds(*deadline).count());
  } else {
    fourbars_wake_never();
  }
}

void WebTimerSource::Expired() {
  if (deadline_ && queue_ != nullptr) queue_->DeliverDue();
}

}  // namespace widgetset
