#pragma once

// A model of the sequence written afresh from its rules, sharing none of the program's code, and
// the deterministic random numbers and late wake-ups that the tests drive both with.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tests/sequence/SequenceHarness.h"

namespace sequence_test {

std::uint64_t Mix(std::uint64_t value);

// Small deterministic random numbers, the same with every standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(Mix(seed)) {}
  Ms Below(Ms bound) {
    return static_cast<Ms>((state_ = Mix(state_)) % static_cast<std::uint64_t>(bound));
  }

 private:
  std::uint64_t state_;
};

// How late the wake-up for a deadline comes. The same deadline always gets the same answer, as
// the queue asks again whenever it rearms.
using DelayRule = std::function<Ms(Ms deadline)>;

// One of five rules, picked by the seed: on time; jitter below one period; now and then a stall
// of up to four periods; some 30 ms grids always over a period late; now and then a hold-up of
// 0.2 to 3 s, as of a stopped or suspended process, and otherwise up to 3 ms late, around the
// tolerance. Late by less than a period only reorders ticks against presses and moves the
// phases that a late tick starts; later than that, ticks are lost to the no-pile-up rule.
Ms DelayOf(std::uint64_t seed, Ms deadline);
DelayRule DelayFor(std::uint64_t seed);

// The sequence in brief: timers that restart on every write that changes Enabled or Interval,
// counted from the write, or inside the handler of a tick woken no more than 2 ms after its due
// time from that due time; ticks delivered in order of due time (ties: the period scheduled first);
// periods that a late wake-up finds already over count as part of the tick it delivers, so the next
// falls due on the first period boundary after the wake-up. A press at the time of a wake-up comes
// after its ticks.
class Model {
 public:
  explicit Model(DelayRule delay) : delay_(std::move(delay)) {}

  // The calls of a whole schedule: the presses, in order, then on until `until`.
  std::vector<Step> Run(const std::vector<Ms>& presses, Ms until);

  // Appends the calls of the ticks whose wake-ups come by `time`.
  void RunUntil(Ms time, std::vector<Step>& calls);
  Step Press(Ms time);

  // Both moving timers running and falling due at the same instants: they then tick together for
  // good, however late the source wakes up.
  bool MovingTimersInStep() const;

  // Timers started by handlers of ticks that came late: within the tolerance, so counted from the
  // tick's due time, and beyond it, so counted from the start.
  int startsLateWithinTolerance = 0;
  int startsLateBeyondTolerance = 0;

 private:
  struct Timer {
    bool enabled = false;
    std::uint32_t interval = 1000;
    bool running = false;
    Ms due = 0;
    std::uint64_t scheduled = 0;
  };

  std::optional<Ms> NextWake() const;
  int NextDue() const;
  void Restart(Timer& timer);
  void Enable(int n, bool value);
  void SetInterval(int n, std::uint32_t value);
  void Draw(Step& step) const;
  Step Call(int handler);

  DelayRule delay_;
  std::array<Timer, 4> timers_{};
  std::int32_t shift_ = 0;
  TGraphicsColor brush_ = 0;
  Ms now_ = 0;
  std::optional<Ms> tickDue_;
  std::uint64_t schedules_ = 0;
};

}  // namespace sequence_test
