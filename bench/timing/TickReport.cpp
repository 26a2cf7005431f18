#include "bench/timing/TickReport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/TimerQueue.h"

namespace tick_report {

namespace {

using Millis = std::chrono::duration<double, std::milli>;

double Percentile(std::vector<double> values, double p) {
  std::ranges::sort(values);
  const auto index =
      static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

bool Print(const std::vector<Tick>& ticks, const std::array<int, 4>& intervals) {
  std::vector<double> steps;  // a moving tick after the tick before it
  std::vector<double> cycleStarts;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const Tick& tick = ticks[i];
    if (tick.timer == 2) cycleStarts.push_back(tick.ms);
    if (i > 0 && (tick.timer == 1 || tick.timer == 3)) steps.push_back(tick.ms - ticks[i - 1].ms);
  }
  if (cycleStarts.size() < 2 || steps.empty()) {
    std::fprintf(stderr, "too few ticks recorded\n");
    return false;
  }

  std::printf(
      "moving tick interval (ms, goal 30): median %.3f  p5 %.3f  p95 %.3f  min %.3f  max %.3f\n",
      Percentile(steps, 50), Percentile(steps, 5), Percentile(steps, 95),
      *std::ranges::min_element(steps), *std::ranges::max_element(steps));
  std::printf("cycle lengths (ms, goal 4100 within 1):");
  double worst = 0;
  for (std::size_t i = 1; i < cycleStarts.size(); ++i) {
    const double length = cycleStarts[i] - cycleStarts[i - 1];
    worst = std::max(worst, std::abs(length - kCycleMs));
    std::printf(" %.3f", length);
  }
  const auto cycles = static_cast<double>(cycleStarts.size() - 1);
  const double drift = cycleStarts.back() - cycleStarts.front() - cycles * kCycleMs;
  std::printf("\nworst cycle error %.3f ms; drift over %.0f cycles %+.3f ms\n", worst, cycles,
              drift);

  // Each tick is due one interval of its timer after the tick before it, the first one after the
  // press; how late it came is what the timer source and the system added. A tick that starts
  // another timer later than the queue's tolerance starts it from the moment of the start, which
  // is taken as the tick's own time (the start follows a few microseconds later), and the
  // schedule goes on from there: the drift above is the sum of those restarts' lateness.
  const double tolerance = Millis(TimerQueue::kOnTimeTolerance).count();
  std::vector<double> lateness;
  double due = 0;
  double restartedBy = 0;
  int restarts = 0;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const Tick& tick = ticks[i];
    if (i > 0 && tick.timer != ticks[i - 1].timer && lateness.back() > tolerance) {
      due += lateness.back();
      restartedBy += lateness.back();
      ++restarts;
    }
    due += intervals[static_cast<std::size_t>(tick.timer - 1)];
    lateness.push_back(tick.ms - due);
  }
  std::printf(
      "tick lateness against the schedule (ms): median %.3f  p95 %.3f  max %.3f; "
      "%td ticks later than %.0f ms, %d of them starting the next phase afresh, %+.3f ms in all\n",
      Percentile(lateness, 50), Percentile(lateness, 95), *std::ranges::max_element(lateness),
      std::ranges::count_if(lateness, [&](double late) { return late > tolerance; }), tolerance,
      restarts, restartedBy);
  return true;
}

}  // namespace tick_report
