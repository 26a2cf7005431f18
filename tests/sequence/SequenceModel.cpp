/*
 * Plays presses and timer ticks on a simulated clock and records a Step for each handler call. Run
 * alternates RunUntil, which wakes at the earliest deadline plus its delay and delivers what is
 * due by then, with Press. Both go through Call, whose handlers restart timers by Enable and
 * SetInterval and so decide the next wake-up.
 */
#include "tests/sequence/SequenceModel.h"

#include <algorithm>

namespace sequence_test {

namespace {

// The most a tick may be late for the periods its handler starts to count from its due time.
constexpr Ms kOnTime = 2;

}  // namespace

std::uint64_t Mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15u;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

Ms DelayOf(std::uint64_t seed, Ms deadline) {
  const std::uint64_t salt = Mix(seed ^ 0x5EED);
  const std::uint64_t r = Mix(salt ^ static_cast<std::uint64_t>(deadline));
  switch (seed % 5) {
    case 0:
      return 0;
    case 1:
      return static_cast<Ms>(r % 30);
    case 2:
      // The low bits of r choose the case and the bits from 8 up the size, so the choice does not
      // skew it: 30 to 119 ms late or 0 to 3.
      return static_cast<Ms>(r % 8 == 0 ? 30 + (r >> 8) % 90 : (r >> 8) % 4);
    case 3:  // often one moving timer's grid and not the other's
      // Periods of 30 ms keep a deadline's remainder by 30, so one bit of salt settles a whole
      // grid: deadlines 40, 70 and 100 all read bit 10.
      return (salt >> (deadline % 30)) & 1 ? 30 + static_cast<Ms>((salt >> 32) % 30) : Ms{0};
    default:
      return static_cast<Ms>(r % 32 == 0 ? 200 + (r >> 8) % 2800 : (r >> 8) % 4);
  }
}

DelayRule DelayFor(std::uint64_t seed) {
  return [seed](Ms deadline) { return DelayOf(seed, deadline); };
}

std::vector<Step> Model::Run(const std::vector<Ms>& presses, Ms until) {
  std::vector<Step> calls;
  for (const Ms press : presses) {
    RunUntil(press, calls);
    calls.push_back(Press(press));
  }
  RunUntil(until, calls);
  return calls;
}

void Model::RunUntil(Ms time, std::vector<Step>& calls) {
  for (std::optional<Ms> wake = NextWake(); wake && *wake <= time; wake = NextWake()) {
    now_ = std::max(now_, *wake);
    for (int n = NextDue(); n >= 0; n = NextDue()) {
      Timer& timer = timers_[n];
      const Ms due = timer.due;
      const Ms interval = timer.interval;
      // Moved on before the handler runs, so that a restart in it has the last word. Due at 30
      // with interval 30 and woken at 95, 65 / 30 + 1 = 3 periods give 120.
      timer.due = due + ((now_ - due) / interval + 1) * interval;
      timer.scheduled = schedules_++;
      const bool onTime = now_ - due <= kOnTime;
      if (onTime) tickDue_ = due;
      // Taken after the tick's own period is numbered, so only restarts by the handler make a
      // difference.
      const std::uint64_t schedulesBefore = schedules_;
      calls.push_back(Call(n + 1));
      tickDue_.reset();
      if (schedules_ != schedulesBefore && now_ > due) {
        ++(onTime ? startsLateWithinTolerance : startsLateBeyondTolerance);
      }
    }
  }
}

Step Model::Press(Ms time) {
  now_ = std::max(now_, time);
  return Call(0);
}

bool Model::MovingTimersInStep() const {
  return timers_[0].running && timers_[2].running && timers_[0].due == timers_[2].due;
}

std::optional<Ms> Model::NextWake() const {
  std::optional<Ms> earliest;
  for (const Timer& timer : timers_) {
    if (timer.running && (!earliest || timer.due < *earliest)) earliest = timer.due;
  }
  if (!earliest) return std::nullopt;
  return *earliest + delay_(*earliest);
}

int Model::NextDue() const {
  int next = -1;
  for (int n = 0; n < 4; ++n) {
    const Timer& t = timers_[n];
    if (!t.running || t.due > now_) continue;
    if (next < 0 || t.due < timers_[next].due ||
        (t.due == timers_[next].due && t.scheduled < timers_[next].scheduled)) {
      next = n;
    }
  }
  return next;
}

void Model::Restart(Timer& timer) {
  // An interval of 0 stops the timer, which also keeps RunUntil from dividing by zero.
  timer.running = timer.enabled && timer.interval != 0;
  if (!timer.running) return;
  // In a tick due at 450 and woken at 452, a timer of 1000 started here falls due at 1450, not
  // 1452.
  timer.due = tickDue_.value_or(now_) + timer.interval;
  timer.scheduled = schedules_++;
}

void Model::Enable(int n, bool value) {
  Timer& timer = timers_[n - 1];
  if (timer.enabled == value) return;
  timer.enabled = value;
  Restart(timer);
}

void Model::SetInterval(int n, std::uint32_t value) {
  Timer& timer = timers_[n - 1];
  if (timer.interval == value) return;
  timer.interval = value;
  Restart(timer);
}

void Model::Draw(Step& step) const {
  step.frames.push_back(shift_);
  step.drawn = brush_;
}

Step Model::Call(int handler) {
  Step step;
  step.handler = handler;
  step.time = now_;
  switch (handler) {
    case 0:
      brush_ = kBlue;
      shift_ = 0;
      // Once timer 1 runs at 30 ms, a further press changes no timer, so its phase stays and timer
      // 3 may run beside it.
      Enable(1, true);
      SetInterval(1, 30);
      SetInterval(3, 30);
      break;
    case 1:
      ++shift_;
      // Drawn before the brush changes, so the last frame keeps the old colour while step.brush is
      // already amber.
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
  return step;
}

}  // namespace sequence_test
