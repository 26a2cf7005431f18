// The program against a model of the sequence written afresh, sharing none of its code: random
// press schedules, ties included, under timer sources that wake up late in several ways. The model
// keeps its own four timers with due times; both must agree on every handler call.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tests/sequence/SequenceHarness.h"

namespace sequence_test {
namespace {

std::uint64_t Mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15u;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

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

using DelayRule = std::function<Ms(Ms deadline)>;

// How late the wake-up for a deadline comes. Late by less than a period only reorders ticks
// against presses; later than that, ticks are lost to the no-pile-up rule.
DelayRule DelayFor(std::uint64_t seed) {
  const std::uint64_t salt = Mix(seed ^ 0x5EED);
  switch (seed % 4) {
    case 0:
      return [](Ms) { return Ms{0}; };
    case 1:
      return [salt](Ms deadline) { return static_cast<Ms>(Mix(salt ^ deadline) % 30); };
    case 2:  // now and then a stall of up to four periods
      return [salt](Ms deadline) {
        const std::uint64_t r = Mix(salt ^ deadline);
        return static_cast<Ms>(r % 8 == 0 ? 30 + (r >> 8) % 90 : (r >> 8) % 4);
      };
    default:  // some 30 ms grids always late, often one moving timer's and not the other's
      return [salt](Ms deadline) {
        const bool delayed = (salt >> (deadline % 30)) & 1;
        return delayed ? 30 + static_cast<Ms>((salt >> 32) % 30) : Ms{0};
      };
  }
}

// The sequence in brief: timers that restart on every write that changes Enabled or
// Interval, counted from the write, or inside a tick's handler from that tick's due time; ticks
// delivered in order of due time (ties: the period scheduled first); periods that a late
// wake-up finds already over count as part of the tick it delivers, so the next falls due on the
// first period boundary after the wake-up.
class Model {
 public:
  explicit Model(DelayRule delay) : delay_(std::move(delay)) {}

  std::vector<Step> Run(const std::vector<Ms>& presses, Ms until) {
    std::size_t next = 0;
    for (;;) {
      const std::optional<Ms> wake = NextWake();
      const bool pressNext = next < presses.size() && (!wake || presses[next] < *wake);
      if (pressNext) {
        now_ = std::max(now_, presses[next++]);
        Call(0);
      } else if (wake && *wake <= until) {
        now_ = std::max(now_, *wake);
        DeliverDue();
      } else {
        break;
      }
    }
    return log_;
  }

 private:
  struct Timer {
    bool enabled = false;
    std::uint32_t interval = 1000;
    bool running = false;
    Ms due = 0;
    std::uint64_t scheduled = 0;
  };

  std::optional<Ms> NextWake() const {
    std::optional<Ms> earliest;
    for (const Timer& timer : timers_) {
      if (timer.running && (!earliest || timer.due < *earliest)) earliest = timer.due;
    }
    if (!earliest) return std::nullopt;
    return *earliest + delay_(*earliest);
  }

  void DeliverDue() {
    for (;;) {
      int next = -1;
      for (int n = 0; n < 4; ++n) {
        const Timer& t = timers_[n];
        if (!t.running || t.due > now_) continue;
        if (next < 0 || t.due < timers_[next].due ||
            (t.due == timers_[next].due && t.scheduled < timers_[next].scheduled)) {
          next = n;
        }
      }
      if (next < 0) return;
      Timer& timer = timers_[next];
      const Ms due = timer.due;
      const Ms interval = timer.interval;
      timer.due = due + ((now_ - due) / interval + 1) * interval;
      timer.scheduled = schedules_++;
      tickDue_ = due;
      Call(next + 1);
      tickDue_.reset();
    }
  }

  void Restart(Timer& timer) {
    timer.running = timer.enabled && timer.interval != 0;
    if (!timer.running) return;
    timer.due = tickDue_.value_or(now_) + timer.interval;
    timer.scheduled = schedules_++;
  }
  void Enable(int n, bool value) {
    Timer& timer = timers_[n - 1];
    if (timer.enabled == value) return;
    timer.enabled = value;
    Restart(timer);
  }
  void SetInterval(int n, std::uint32_t value) {
    Timer& timer = timers_[n - 1];
    if (timer.interval == value) return;
    timer.interval = value;
    Restart(timer);
  }
  void Draw(Step& step) const {
    step.frames.push_back(shift_);
    step.drawn = brush_;
  }

  void Call(int handler) {
    Step step;
    step.handler = handler;
    step.time = now_;
    switch (handler) {
      case 0:
        brush_ = kBlue;
        shift_ = 0;
        Enable(1, true);
        SetInterval(1, 30);
        SetInterval(3, 30);
        break;
      case 1:
        ++shift_;
        Draw(step);
        if (shift_ >= 15) {
          brush_ = kAmber;
          Enable(1, false);
          Enable(2, true);
        }
        break;
      case 2:
        Enable(3, true);
        Draw(step);
        Enable(2, false);
        break;
      case 3:
        --shift_;
        Draw(step);
        if (shift_ <= -20) {
          brush_ = kTeal;
          Enable(3, false);
          Enable(4, true);
        }
        break;
      case 4:
        Draw(step);
        Enable(1, true);
        Enable(4, false);
        break;
    }
    step.shift = shift_;
    step.brush = brush_;
    std::array<bool, 4> enabled{};
    std::array<bool, 4> running{};
    for (int n = 0; n < 4; ++n) {
      enabled[n] = timers_[n].enabled;
      running[n] = timers_[n].running;
      step.intervals[n] = timers_[n].interval;
    }
    step.timers = TimerMask(enabled, running);
    log_.push_back(std::move(step));
  }

  DelayRule delay_;
  std::array<Timer, 4> timers_{};
  std::int32_t shift_ = 0;
  TGraphicsColor brush_ = 0;
  Ms now_ = 0;
  std::optional<Ms> tickDue_;
  std::uint64_t schedules_ = 0;
  std::vector<Step> log_;
};

// Presses that land anywhere in a cycle, some within a few ticks of the one before.
std::vector<Ms> PressesFor(std::uint64_t seed) {
  Random random(seed);
  std::vector<Ms> presses{random.Below(200)};
  for (Ms count = 1 + random.Below(3); count > 1; --count) {
    presses.push_back(presses.back() +
                      (random.Below(4) == 0 ? random.Below(70) : random.Below(4200)));
  }
  return presses;
}

// The disturbed cases that one schedule's run went through.
struct Reached {
  int overlaps = 0;            // both moving timers enabled
  int overlapEnds = 0;         // and then one of them reaching its threshold
  int pastThresholds = 0;      // a frame beyond 15 or -20
  int pausesFindingMover = 0;  // a pause tick while the moving timer it starts already runs
  int pressTies = 0;           // a press at the time of a handled tick

  void Add(const std::vector<Step>& log) {
    bool overlap = false, end = false, past = false, mover = false, tie = false;
    for (std::size_t i = 0; i < log.size(); ++i) {
      const Step& step = log[i];
      const bool both = step.timers[0] == '1' && step.timers[2] == '3';
      overlap |= both;
      for (std::int32_t frame : step.frames) past |= frame > 15 || frame < -20;
      if (i == 0) continue;
      const std::string& before = log[i - 1].timers;
      end |= before[0] == '1' && before[2] == '3' && !both;
      mover |= (step.handler == 2 && before[2] == '3') || (step.handler == 4 && before[0] == '1');
      tie |= (step.handler == 0) != (log[i - 1].handler == 0) && step.time == log[i - 1].time;
    }
    overlaps += overlap;
    overlapEnds += end;
    pastThresholds += past;
    pausesFindingMover += mover;
    pressTies += tie;
  }
};

TEST(Model, ProgramMatchesTheModelOnRandomPressesAndLateTicks) {
  constexpr std::uint64_t kSchedules = 2000;
  Reached reached;
  for (std::uint64_t seed = 1; seed <= kSchedules; ++seed) {
    const std::vector<Ms> presses = PressesFor(seed);
    // A source that keeps delaying one grid needs time to end an overlap.
    const Ms until = presses.back() + (seed % 4 == 3 ? 2500 : 1000);
    const DelayRule delay = DelayFor(seed);

    Program<LateClock> program;
    // A strip across the paint area tells every frame's Shift and colour apart at a fraction of
    // the drawing's cost.
    program.form->PaintBox1->Canvas.Resize(200, 40);
    program.clock.delay = [&](TimePoint deadline) {
      return delay(deadline / std::chrono::milliseconds(1));
    };
    for (Ms press : presses) program.PressAt(press);
    program.AdvanceTo(until);

    const std::vector<Step> predicted = Model(delay).Run(presses, until);
    ASSERT_TRUE(SameSteps(program.Log(), predicted)) << "seed " << seed;
    reached.Add(predicted);
  }
  // The schedules keep reaching the disturbed cases (2000 seeds: 555, 55, 142, 212, 34).
  EXPECT_GT(reached.overlaps, 300);
  EXPECT_GT(reached.overlapEnds, 25);
  EXPECT_GT(reached.pastThresholds, 70);
  EXPECT_GT(reached.pausesFindingMover, 100);
  EXPECT_GT(reached.pressTies, 15);
}

}  // namespace
}  // namespace sequence_test
