// A press in each state of the sequence, with every tick on time, and how an overlap of the two
// moving timers ends when the timer source delays the ticks of one of them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sequence/SequenceHarness.h"

namespace sequence_test {
namespace {

// A press less than 550 ms into the pause after expanding: Timer1 contracts in blue and starts
// Timer2, Timer4 then draws 15 in amber and starts Timer1 again past its threshold, whose one
// tick draws 16; expanding takes 36 ticks from there, and the cycle goes on as usual.
Scenario FrameSixteen(Ms press, std::string name) {
  const Ms contracted = press + 30 * 15;
  return {std::move(name),
          {Press(press, "1..4"), Moves(1, press + 30, 15, 1, kBlue, "1..4", ".2.4", kAmber),
           Pauses(4, 3500, 15, kAmber, "12.."), Moves(1, 3530, 1, 16, kAmber, "", ".2..", kAmber),
           Pauses(2, contracted + 1000, 16, kAmber, "..3."),
           Moves(3, contracted + 1030, 36, 15, kAmber, "..3.", "...4", kTeal)},
          Resume{3500, contracted + 1030 + 35 * 30 + 1000 - 3500},
          contracted + 5300};
}

// The first press is at 0 (the reference timeline); each case adds the presses of its phases.
// Timer1 ticks 30 ... 450, Timer2 at 1450, Timer3 1480 ... 2500, Timer4 at 3500, Timer1 3530 ...
TEST(Presses, InEveryState) {
  const std::vector<Scenario> cases{
      {"press while Timer1 contracts from 0: its period goes on, 15 ticks from the press",
       {Press(200, "1..."), Moves(1, 210, 15, 1, kBlue, "1...", ".2..", kAmber)},
       Resume{1450, 180},
       5800},
      {"press while Timer1 contracts from -20 in teal",
       {Press(4000, "1..."), Moves(1, 4010, 15, 1, kBlue, "1...", ".2..", kAmber)},
       Resume{5550, -120},
       9650},
      {"second press 10 ms after the first changes nothing",
       {Press(10, "1...")},
       Resume{30, 0},
       1600},
      {"second press just after the first tick",
       {Press(40, "1..."), Moves(1, 60, 15, 1, kBlue, "1...", ".2..", kAmber)},
       Resume{1450, 30},
       1600},
      {"press 250 ms into the pause after contracting: Timer2 ticks when it was due",
       {Press(700, "12.."), Moves(1, 730, 15, 1, kBlue, "12..", ".2..", kAmber)},
       Resume{1450, 0},
       3600},
      {"press 540 ms into the pause after contracting: Timer1 ends 10 ms before Timer2 ticks",
       {Press(990, "12.."), Moves(1, 1020, 15, 1, kBlue, "12..", ".2..", kAmber)},
       Resume{1450, 0},
       1600},
      {"press 650 ms into the pause after contracting: Timer2 draws in blue, both moving "
       "timers then swing between 12 and 11",
       {Press(1100, "12.."), Moves(1, 1130, 11, 1, kBlue, "12..", "12..", kBlue),
        Pauses(2, 1450, 11, kBlue, "1.3."), Flickers(1, 1460, 60, 12, kBlue, "1.3."),
        Flickers(3, 1480, 60, 11, kBlue, "1.3.")},
       std::nullopt,
       3000},
      {"press 560 ms into the pause after contracting: Timer2 starts Timer3 at 14, Timer1's "
       "next tick ends the overlap, Timer2's next tick falls in the expansion",
       {Press(1010, "12.."), Moves(1, 1040, 14, 1, kBlue, "12..", "12..", kBlue),
        Pauses(2, 1450, 14, kBlue, "1.3."), Moves(1, 1460, 1, 15, kBlue, "", ".23.", kAmber),
        Moves(3, 1480, 33, 14, kAmber, ".23.", ".23.", kAmber),
        Pauses(2, 2460, -18, kAmber, "..3."),
        Moves(3, 2470, 2, -19, kAmber, "..3.", "...4", kTeal)},
       Resume{3500, 0},
       3700},
      {"press while Timer3 expands: both moving timers swing between 0 and -1",
       {Press(2000, "1.3."), Flickers(3, 2020, 70, -1, kBlue, "1.3."),
        Flickers(1, 2030, 70, 0, kBlue, "1.3.")},
       std::nullopt,
       4000},
      FrameSixteen(2700, "press 200 ms into the pause after expanding"),
      FrameSixteen(3040,
                   "press 540 ms into the pause after expanding: Timer1 ends 10 ms "
                   "before Timer4 ticks"),
      {"press 710 ms into the pause after expanding: Timer4 draws in blue, contracting goes on",
       {Press(3210, "1..4"), Moves(1, 3240, 9, 1, kBlue, "1..4", "1..4", kBlue),
        Pauses(4, 3500, 9, kBlue, "1..."), Moves(1, 3510, 6, 10, kBlue, "1...", ".2..", kAmber)},
       Resume{5550, -890},
       8800},
  };
  for (const Scenario& scenario : cases) {
    SCOPED_TRACE(scenario.name);
    const std::vector<Step> expected = Expected(scenario);
    Program program;
    program.Play(expected, scenario.until);
    EXPECT_TRUE(SameSteps(program.Log(), expected));
    EXPECT_TRUE(program.widgets.errors.empty());
  }
}

// While both moving timers run their ticks alternate for good, unless the timer source delays
// one timer's ticks. Here, while both run, each wake-up for a deadline on one timer's 30 ms grid
// comes more than a period late, so that timer loses a tick to the no-pile-up rule, but not so
// late that the other timer's next tick is a period overdue too; the other timer gains on it
// until it reaches its threshold. From then on the ticks are exact.
TEST(Presses, AnOverlapEndsWhenOneMovingTimerIsDelayed) {
  struct Case {
    const char* name;
    Ms grid;  // deadlines at this remainder of 30 ms are delayed
    Ms delay;
    int endingTimer, otherTimer, pauseTimer;
    std::int32_t threshold, otherThreshold;
    TGraphicsColor endColour, otherEndColour;
    Ms resumeAt;  // the reference step at the other timer's threshold
  };
  // Press at 2000: Timer3 ticks on 10 (mod 30), Timer1 on 20; the other timer's next tick is 20
  // and 10 ms after the delayed one's.
  const std::vector<Case> cases{
      {"Timer1 delayed: Timer3 reaches -20, Timer1 carries on from there in teal", 20, 40, 3, 1, 4,
       -20, 15, kTeal, kAmber, 4550},
      {"Timer3 delayed: Timer1 reaches 15, Timer3 carries on from there in amber", 10, 35, 1, 3, 2,
       15, -20, kAmber, kTeal, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program<LateClock> program;
    program.clock.delay = [&](TimePoint deadline) {
      const bool overlap = program.form->Timer1->Enabled && program.form->Timer3->Enabled;
      return overlap && deadline / std::chrono::milliseconds(1) % 30 == c.grid ? c.delay : 0;
    };
    program.PressAt(0);
    program.PressAt(2000);
    program.AdvanceTo(16'000);
    const std::vector<Step>& log = program.Log();

    // Up to the end of the overlap: both enabled, everything in blue, ...
    std::size_t i = 0;
    while (i < log.size() && !(log[i].handler == 0 && log[i].time == 2000)) ++i;
    ASSERT_LT(++i, log.size());
    for (; i < log.size() && log[i].timers == "1.3."; ++i) {
      EXPECT_EQ(log[i].frames.size(), 1u) << Describe(log[i]);
      EXPECT_EQ(log[i].drawn, kBlue) << Describe(log[i]);
    }
    ASSERT_LT(i, log.size());
    // ... until one moving timer reaches its threshold and hands over to its pause.
    const Step& end = log[i];
    std::string timers = "....";
    timers[c.otherTimer - 1] = static_cast<char>('0' + c.otherTimer);
    timers[c.pauseTimer - 1] = static_cast<char>('0' + c.pauseTimer);
    EXPECT_EQ(end.handler, c.endingTimer) << Describe(end);
    EXPECT_EQ(end.shift, c.threshold) << Describe(end);
    EXPECT_EQ(end.brush, c.endColour) << Describe(end);
    EXPECT_EQ(end.timers, timers) << Describe(end);
    EXPECT_GT(end.time, 2600) << "the overlap ended too soon to have been delayed";

    // The other moving timer runs its 35 ticks alone; the pause timer's one tick falls among
    // them, draws the frame that stands, finds that timer running, and stops.
    int moving = 0;
    int pauseTicks = 0;
    std::int32_t shift = c.threshold;
    for (++i; i < log.size() && log[i].shift != c.otherThreshold; ++i) {
      const Step& step = log[i];
      SCOPED_TRACE(Describe(step));
      if (step.handler == c.pauseTimer) {
        ++pauseTicks;
        EXPECT_EQ(step.frames, std::vector<std::int32_t>{shift});
        EXPECT_EQ(step.timers.find(static_cast<char>('0' + c.pauseTimer)), std::string::npos);
      } else {
        ASSERT_EQ(step.handler, c.otherTimer);
        ++moving;
        shift += c.otherTimer == 1 ? 1 : -1;
        EXPECT_EQ(step.frames, std::vector<std::int32_t>{shift});
      }
      EXPECT_EQ(step.drawn, c.endColour);
    }
    ASSERT_LT(i, log.size());
    EXPECT_EQ(moving + 1, 35);
    EXPECT_EQ(pauseTicks, 1);

    // From the other timer's threshold on, the normal cycle: the reference from the same point.
    const Ms by = log[i].time - c.resumeAt;
    std::vector<Step> expected;
    for (Step step : Reference(c.resumeAt + 4100)) {
      if (step.time < c.resumeAt) continue;
      step.time += by;
      expected.push_back(std::move(step));
    }
    const std::vector<Step> actual(
        log.begin() + static_cast<std::ptrdiff_t>(i),
        log.begin() + static_cast<std::ptrdiff_t>(std::min(log.size(), i + expected.size())));
    EXPECT_EQ(log[i].brush, c.otherEndColour);
    EXPECT_TRUE(SameSteps(actual, expected));
  }
}

}  // namespace
}  // namespace sequence_test
