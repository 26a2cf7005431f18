#include "platform/Timer.h"

#include "platform/ApplicationServices.h"
#include "platform/TimerQueue.h"

TTimer::~TTimer() {
  OwningApplication().Timers().Stop(*this);
}

void TTimer::SetEnabled(bool value) {
  if (value == Enabled) return;
  Enabled.value_ = value;
  Restart();
}

void TTimer::SetInterval(std::uint32_t value) {
  if (value == Interval) return;
  Interval.value_ = value;
  Restart();
}

void TTimer::Restart() {
  TimerQueue& timers = OwningApplication().Timers();
  // Starting replaces the running period, so only a timer that stays stopped needs stopping.
  if (!Loading() && Enabled && Interval != 0 && OnTimer) {
    timers.Start(*this);
  } else {
    timers.Stop(*this);
  }
}

bool TTimer::SetProperty(std::string_view name, PropertyReader& value) {
  if (name == "Enabled") {
    Enabled = value.Boolean();
  } else if (name == "Interval") {
    Interval = value.Cardinal();
  } else if (name == "OnTimer") {
    OnTimer = value.Handler();
  } else {
    return TComponent::SetProperty(name, value);
  }
  return true;
}

void TTimer::Loaded() {
  TComponent::Loaded();
  Restart();
}
