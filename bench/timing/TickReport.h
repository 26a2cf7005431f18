#pragma once

// What the timing tools report of the ticks they stamped: the moving ticks' intervals, the full
// cycles' lengths and drift, and how late each tick came against the exact schedule.

#include <array>
#include <vector>

// A full cycle of the animation after the first: 70 moving ticks of 30 ms and two pauses of a
// second, 72 ticks in all.
inline constexpr double kCycleMs = 4100.0;
inline constexpr int kTicksPerCycle = 72;

namespace tick_report {

struct Tick {
  double ms;  // since the press
  int timer;  // 1 ... 4
};

// `intervals` are the four timers' intervals in milliseconds. False when too few ticks were
// stamped for a full cycle.
bool Print(const std::vector<Tick>& ticks, const std::array<int, 4>& intervals);

}  // namespace tick_report
