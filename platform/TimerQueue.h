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

  // Starts a period of the timer's interval, in place of any it has running, counted from now, or
  // inside a tick's handler from that tick's due time, so that chained timers do not drift. Raises
  // EOutOfResources when the source grants no timer.
  void Start(TTimer& timer);
  // Ends the timer's period; a tick already due is not delivered.
  void Stop(TTimer& timer);
  bool Running(const TTimer& timer) const;

  // Delivers every tick due by the source's clock, earliest first.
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
  std::optional<TimePoint> deliveringDue_;
  bool held_ = false;
  bool closed_ = false;
};
