#pragma once

#include <cstdint>

#include "platform/Components.h"
#include "platform/Property.h"

// A timer that calls OnTimer each time its interval has elapsed while it is enabled. Writing the
// value a property already holds does nothing; any other write ends the running period and, if
// the timer is then enabled with a non-zero interval and a handler, starts a new one.
class TTimer : public TComponent {
  void SetEnabled(bool value);
  void SetInterval(std::uint32_t value);

 public:
  explicit TTimer(TComponent* owner) : TComponent(owner) {}
  ~TTimer() override;

  Property<TTimer, bool, &TTimer::SetEnabled> Enabled{*this, true};
  Property<TTimer, std::uint32_t, &TTimer::SetInterval> Interval{*this, 1000};
  TNotifyEvent OnTimer;

  bool SetProperty(std::string_view name, PropertyReader& value) override;
  void Loaded() override;

 private:
  void Restart();
};
