// The program against the model of the sequence: random press schedules, ties included, under
// timer sources that wake up late in several ways. The model keeps its own four timers with due
// times; both must agree on every handler call.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/sequence/SequenceHarness.h"
#include "tests/sequence/SequenceModel.h"

namespace sequence_test {
namespace {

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
  int startsWithinTolerance = 0;
  int startsBeyondTolerance = 0;
  for (std::uint64_t seed = 1; seed <= kSchedules; ++seed) {
    const std::vector<Ms> presses = PressesFor(seed);
    // A source that keeps delaying one grid needs time to end an overlap, and one that holds the
    // process up needs time to go on afterwards.
    const Ms until = presses.back() + (seed % 5 == 3 ? 2500 : seed % 5 == 4 ? 4000 : 1000);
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

    Model model(delay);
    const std::vector<Step> predicted = model.Run(presses, until);
    ASSERT_TRUE(SameSteps(program.Log(), predicted)) << "seed " << seed;
    reached.Add(predicted);
    startsWithinTolerance += model.startsLateWithinTolerance;
    startsBeyondTolerance += model.startsLateBeyondTolerance;
  }
  // The schedules keep reaching the disturbed cases (2000 seeds: 598, 39, 108, 189, 37; starts in
  // late ticks 922 and 1811).
  EXPECT_GT(reached.overlaps, 300);
  EXPECT_GT(reached.overlapEnds, 25);
  EXPECT_GT(reached.pastThresholds, 70);
  EXPECT_GT(reached.pausesFindingMover, 100);
  EXPECT_GT(reached.pressTies, 15);
  EXPECT_GT(startsWithinTolerance, 400);
  EXPECT_GT(startsBeyondTolerance, 800);
}

}  // namespace
}  // namespace sequence_test
