#pragma once

#include <optional>
#include <string_view>

#include "platform/TimerSource.h"

namespace widgetset {

// Ticks from the page's clock, performance.now(), woken by one setTimeout armed for the queue's
// earliest deadline (see WebPage.js for how it is armed so that it never comes early or 4 ms
// late). The page's event loop hands the wake-up to Expired(). A browser grants every timer.
class WebTimerSource : public TimerSource {
 public:
  WebTimerSource() = default;
  ~WebTimerSource() override;
  WebTimerSource(const WebTimerSource&) = delete;
  WebTimerSource& operator=(const WebTimerSource&) = delete;

  TimePoint Now() const override;
  void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) override;
  bool Grant(std::string_view) override { return true; }

  // The page's timer went off: delivers what is due.
  void Expired();

 private:
  TimerQueue* queue_ = nullptr;
  std::optional<TimePoint> deadline_;
};

}  // namespace widgetset
