// A timer refused by the window system at each place where a handler starts one: the handler
// ends at that write, the error box shows, and the timer stays marked enabled without ticking
// until a write that changes its Enabled or Interval starts it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sequence/SequenceHarness.h"

namespace sequence_test {
namespace {

// A call that an error ended, with the state it left.
Phase Fails(int handler, Ms time, std::optional<std::int32_t> frame, TGraphicsColor colour,
            std::int32_t shift, TGraphicsColor brush, std::string after,
            Intervals intervals = kSettledIntervals) {
  // Left alone, `count` is 1, so Expand takes `after` and `brush` for the single call and never
  // reads `during`. `shift` counts only when `frame` is empty; otherwise the drawn frame gives the
  // Shift.
  Phase phase;
  phase.handler = handler;
  phase.first = time;
  phase.frame = frame;
  phase.colour = colour;
  phase.after = std::move(after);
  // This can differ from `colour`, because the brush may change after drawing and before the
  // refused write: Timer1Timer at 450 draws 15 in blue and ends with amber.
  phase.brushAfter = brush;
  phase.shiftWithoutFrame = shift;
  phase.fails = true;
  phase.intervals = intervals;
  return phase;
}

// Only the presses are replayed from the expected steps; the ticks have to come from the program
// itself. The long run to `until` matters as much as the steps, since a stalled timer that ticked
// after all would show up as an extra step.
TEST(Refusals, TheHandlerStopsThereAndTheTimerStartsOnlyThroughAChangingWrite) {
  struct Case {
    Scenario scenario;
    const char* timer;  // refused
    Ms armAt;           // when the refusal is set up
    // With 1, as in the second case, the start by Enabled := true passes and the restart for the
    // new interval is refused.
    int grantedFirst;   // starts of that timer still granted after that
  };
  // The refused call ends before any interval write, so all four keep their declared values; one
  // line below, Timer1 already holds 30 but Timer3 has not been reached.
  const Intervals kFirstPressStopped{1000, 1000, 1000, 1000};
  const Intervals kTimer1Only{30, 1000, 1000, 1000};
  // The first phase of each case takes the place of the reference step at its time. Contraction,
  // for example, ticks at 30, 60 and so on, and its 15th tick falls at 30 + 14 * 30 = 450, which
  // is where the third case fails.
  const std::vector<Case> cases{
      {{"Button1Click, Timer1.Enabled := true refused: the intervals stay unwritten; the "
        "second press writes Timer1's interval and so starts it",
        {Fails(0, 0, std::nullopt, 0, 0, kBlue, "x...", kFirstPressStopped), Press(5000, "1...")},
        Resume{30, 5000},
        9000},
       "Timer1",
       0,
       0},
      {{"Button1Click, Timer1.Interval := 30 refused: Timer1 already holds 30, so no later "
        "press starts it",
        {Fails(0, 0, std::nullopt, 0, 0, kBlue, "x...", kTimer1Only), Press(5000, "x...")},
        std::nullopt,
        20'000},
       "Timer1",
       0,
       1},
      {{"Timer1Timer, Timer2.Enabled := true refused: stalls in amber at 15; a press "
        "contracts once more and stalls there again",
        {Fails(1, 450, 15, kBlue, 15, kAmber, ".x.."), Press(3000, "1x.."),
         Moves(1, 3030, 15, 1, kBlue, "1x..", ".x..", kAmber)},
        std::nullopt,
        20'000},
       "Timer2",
       0,
       0},
      {{"Timer2Timer, Timer3.Enabled := true refused: nothing drawn, Timer2 stays and ticks "
        "once more, then stops; a press gets as far as the pause again",
        {Fails(2, 1450, std::nullopt, 0, 15, kAmber, ".2x."), Pauses(2, 2450, 15, kAmber, "..x."),
         Press(4000, "1.x."), Moves(1, 4030, 15, 1, kBlue, "1.x.", ".2x.", kAmber),
         Pauses(2, 5450, 15, kAmber, "..x.")},
        std::nullopt,
        20'000},
       "Timer3",
       0,
       0},
      {{"Timer3Timer, Timer4.Enabled := true refused: stalls in teal at -20; a press gets "
        "as far as the end of expanding again",
        {Fails(3, 2500, -20, kAmber, -20, kTeal, "...x"), Press(4000, "1..x"),
         Moves(1, 4030, 15, 1, kBlue, "1..x", ".2.x", kAmber), Pauses(2, 5450, 15, kAmber, "..3x"),
         Moves(3, 5480, 35, 14, kAmber, "..3x", "...x", kTeal)},
        std::nullopt,
        20'000},
       "Timer4",
       0,
       0},
      {{"Timer4Timer, Timer1.Enabled := true refused: Timer4 stays and ticks once more, then "
        "stops; a press only sets Shift 0 and blue",
        {Fails(4, 3500, -20, kTeal, -20, kTeal, "x..4"), Pauses(4, 4500, -20, kTeal, "x..."),
         Press(6000, "x...")},
        std::nullopt,
        20'000},
       "Timer1",
       3000,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario.name);
    const std::vector<Step> expected = Expected(c.scenario);
    Program<RefusingClock> program;
    bool armed = false;
    const auto arm = [&] {
      program.AdvanceTo(c.armAt);
      program.clock.RefuseStartAfter(c.timer, c.grantedFirst);
      armed = true;
    };
    for (const Step& step : expected) {
      if (step.handler != 0) continue;
      // The refusal must be in place before the first press at or after `armAt`, yet not sooner:
      // in the last case Timer1 has to start normally at 0, so arming waits until 3000, ahead of
      // the press at 6000.
      if (!armed && c.armAt <= step.time) arm();
      program.PressAt(step.time);
    }
    // Covers a scenario whose presses all come before `armAt`.
    if (!armed) arm();
    program.AdvanceTo(c.scenario.until);

    EXPECT_TRUE(SameSteps(program.Log(), expected));
    // One box is expected per failed step, so a missing, repeated or differently worded message
    // fails the comparison.
    const auto failures = std::count_if(expected.begin(), expected.end(),
                                        [](const Step& step) { return step.failed; });
    EXPECT_EQ(program.widgets.errors,
              std::vector<std::string>(static_cast<std::size_t>(failures), "No timers available"));
  }
}

}  // namespace
}  // namespace sequence_test
