#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/TimerSource.h"

class TTimer;

// The running periods of all enabled timers, and the delivery of their ticks in the order they
// fall due. Each tick is handed to the dispatcher, which calls the timer's handler.
class TimerQueue {
 public:
  using Dispatcher = std::function<void(TTimer&)>;

  TimerQueue(TimerSource& source, Dispatcher dispatch);
  ~TimerQueue();
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  // How late a tick may be delivered and still count as on time. A period started inside the
  // handler of an on-time tick is counted from the tick's due time, so that chained timers do not
  // drift by the time each wake-up takes: a tenth of a millisecond for a kernel timer at an
  // absolute deadline, up to 1.7 ms for Qt's precise timer on a one-second wait. Moving the next
  // tick by up to this much shows nowhere (a frame of a 60 Hz screen lasts 16.7 ms). A tick later
  // than that comes from a process that was held up (stopped, suspended, debugged, starved):
  // counting from its due time would shorten the period it starts by the whole delay, or skip it,
  // so the period is counted from the moment of the start instead, as the timer rule says.
  static constexpr TimePoint kOnTimeTolerance = std::chrono::milliseconds(2);

  // Starts a period of the timer's interval, in place of any it has running, counted from now, or
  // inside the handler of a tick that came on time from that tick's due time. Raises
  // EOutOfResources when the source grants no timer.
  void Start(TTimer& timer);
  // Ends the timer's period; a tick already due is not delivered.
  void Stop(TTimer& timer);
  bool Running(const TTimer& timer) const;

  // Delivers every tick due by the source's clock, earliest first. Called before anything is due,
  // as by a source that woke early, it only asks the source again for the earliest deadline.
  void DeliverDue();

  // While held no tick is delivered; a tick falling due meanwhile waits, one per timer at most.
  void Hold();
  void Release();
  // No tick is delivered ever again.
  void Close();

 private:
  struct Period {
    TTimer* timer;
    TimePoint due;
    std::uint64_t order;  // ties between equal due times go to the timer started first
  };

  void Rearm();

  TimerSource& source_;
  Dispatcher dispatch_;
  std::vector<Period> periods_;
  std::uint64_t nextOrder_ = 0;
  bool delivering_ = false;
  // While an on-time tick is handled, its due time, from which the periods it starts count.
  std::optional<TimePoint> onTimeDue_;
  bool held_ = false;
  bool closed_ = false;
};
