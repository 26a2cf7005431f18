#include "platform/TimerQueue.h"

#include <algorithm>

#include "platform/Errors.h"
#include "platform/Timer.h"

namespace {

TimePoint IntervalOf(const TTimer& timer) {
  return std::chrono::milliseconds(timer.Interval);
}

}  // namespace

TimerQueue::TimerQueue(TimerSource& source, Dispatcher dispatch)
    : source_(source), dispatch_(std::move(dispatch)) {}

TimerQueue::~TimerQueue() {
  source_.WakeAt(*this, std::nullopt);
}

void TimerQueue::Start(TTimer& timer) {
  Stop(timer);
  if (closed_) return;
  if (!source_.Grant(timer.Name)) throw EOutOfResources("No timers available");
  const TimePoint from = onTimeDue_.value_or(source_.Now());
  periods_.push_back({&timer, from + IntervalOf(timer), nextOrder_++});
  Rearm();
}

void TimerQueue::Stop(TTimer& timer) {
  const auto removed = std::erase_if(periods_, [&](const Period& p) { return p.timer == &timer; });
  if (removed > 0) Rearm();
}

bool TimerQueue::Running(const TTimer& timer) const {
  return std::any_of(periods_.begin(), periods_.end(),
                     [&](const Period& p) { return p.timer == &timer; });
}

void TimerQueue::DeliverDue() {
  if (held_ || closed_ || delivering_) return;
  for (;;) {
    const TimePoint now = source_.Now();
    const auto next =
        std::min_element(periods_.begin(), periods_.end(), [](const Period& a, const Period& b) {
          return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
    if (next == periods_.end() || next->due > now || held_ || closed_) break;

    // The next period follows on from this due time. Periods that have already elapsed as well
    // are part of the tick being delivered now, so the next one falls due after now: ticks never
    // pile up.
    TTimer& timer = *next->timer;
    const TimePoint due = next->due;
    const TimePoint interval = IntervalOf(timer);
    TimePoint following = due + interval;
    if (following <= now) following = due + interval * ((now - due) / interval + 1);
    next->due = following;
    next->order = nextOrder_++;

    delivering_ = true;
    if (now - due <= kOnTimeTolerance) onTimeDue_ = due;
    dispatch_(timer);
    delivering_ = false;
    onTimeDue_.reset();
  }
  Rearm();
}

void TimerQueue::Hold() {
  held_ = true;
  // A source that kept the old deadline would keep waking a queue that will not deliver.
  source_.WakeAt(*this, std::nullopt);
}

void TimerQueue::Release() {
  held_ = false;
  Rearm();
}

void TimerQueue::Close() {
  closed_ = true;
  periods_.clear();
  source_.WakeAt(*this, std::nullopt);
}

void TimerQueue::Rearm() {
  if (delivering_) return;  // DeliverDue rearms once the tick has been handled
  std::optional<TimePoint> earliest;
  if (!held_ && !closed_) {
    for (const Period& p : periods_) {
      if (!earliest || p.due < *earliest) earliest = p.due;
    }
  }
  source_.WakeAt(*this, earliest);
}
