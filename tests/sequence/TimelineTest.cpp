// The sequence left alone after one press, with every tick on time: its timeline, its states,
// the quiet before the first press, and the end when the window closes.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/sequence/SequenceHarness.h"

namespace sequence_test {
namespace {

TEST(Timeline, FromTheFirstPressThroughTwoFullCycles) {
  Program program;
  program.PressAt(0);
  // Up to the pause tick that opens a third cycle, and short of the tick after it.
  const Ms until = 1450 + 2 * 4100;
  program.AdvanceTo(until + 29);

  EXPECT_TRUE(SameSteps(program.Log(), Reference(until)));
  // 1 press, 15 ticks, two cycles of 35 + 1 + 35 + 1 ticks, and the pause tick that follows.
  EXPECT_EQ(program.Log().size(), 1u + 15 + 2 * 72 + 1);
  EXPECT_TRUE(program.widgets.errors.empty());
}

TEST(Timeline, BeforeTheFirstPressNothingIsDrawnAndNoTimerRuns) {
  Program program;
  const Bitmap before = program.form->PaintBox1->Canvas.Image();
  program.AdvanceTo(60'000);

  EXPECT_TRUE(program.Log().empty());
  EXPECT_EQ(Shift, 0);
  EXPECT_EQ(program.Timers(), "....");
  EXPECT_FALSE(program.clock.NextWakeUp().has_value());
  const TControlCanvas& canvas = program.form->PaintBox1->Canvas;
  EXPECT_TRUE(canvas.Damage().empty());
  // Still the window's background, everywhere.
  const Pixel background = PixelOf(program.app.Colors().Resolve(clBackground));
  const Bitmap& image = canvas.Image();
  bool untouched = image.Width() == before.Width() && image.Height() == before.Height();
  for (std::int32_t y = 0; untouched && y < image.Height(); ++y) {
    for (std::int32_t x = 0; untouched && x < image.Width(); ++x) {
      untouched = image.At(x, y) == background;
    }
  }
  EXPECT_TRUE(untouched);
}

// Left alone, the program is always in one of four states, each with exactly one timer
// enabled, and walks through them in order; the pauses last a second, later cycles 4100 ms.
TEST(States, LeftAloneExactlyOneTimerIsEnabledBetweenHandlers) {
  struct State {
    const char* name;
    std::string timers;
    std::optional<std::int32_t> shift;
    std::vector<TGraphicsColor> brushes;
  };
  const std::vector<State> states{
      {"contracting", "1...", std::nullopt, {kBlue, kTeal}},
      {"pause after contracting", ".2..", 15, {kAmber}},
      {"expanding", "..3.", std::nullopt, {kAmber}},
      {"pause after expanding", "...4", -20, {kTeal}},
  };
  const auto stateOf = [&](const std::string& timers) {
    const auto found = std::find_if(states.begin(), states.end(),
                                    [&](const State& s) { return s.timers == timers; });
    return found == states.end() ? -1 : static_cast<int>(found - states.begin());
  };

  Program program;
  program.PressAt(700);
  program.AdvanceTo(700 + 6 * 4100);
  const std::vector<Step>& log = program.Log();
  ASSERT_GT(log.size(), 400u);

  int state = 0;
  Ms entered = 700;
  std::vector<Ms> pauseTicks;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const Step& step = log[i];
    SCOPED_TRACE(Describe(step));
    if (i > 0) {
      EXPECT_EQ(step.timersBefore, log[i - 1].timers);
    }
    const int now = stateOf(step.timers);
    ASSERT_NE(now, -1) << "not exactly one timer enabled and ticking";
    EXPECT_TRUE(now == state || now == (state + 1) % 4) << "skipped a state";
    if (now != state) {
      // A pause lasts from the tick that starts it to its own single tick, one second later.
      if (states[state].timers == ".2.." || states[state].timers == "...4") {
        EXPECT_EQ(step.time - entered, 1000);
        pauseTicks.push_back(step.time);
      }
      state = now;
      entered = step.time;
    }
    if (states[state].shift) {
      EXPECT_EQ(step.shift, *states[state].shift);
    }
    EXPECT_NE(std::find(states[state].brushes.begin(), states[state].brushes.end(), step.brush),
              states[state].brushes.end());
  }
  ASSERT_GE(pauseTicks.size(), 10u);
  for (std::size_t i = 2; i < pauseTicks.size(); ++i) {
    EXPECT_EQ(pauseTicks[i] - pauseTicks[i - 2], 4100) << "cycle ending at " << pauseTicks[i];
  }
}

// Closing the window in any state stops the sequence: no handler runs afterwards, not even for a
// press, and nothing more is drawn.
TEST(Closing, InEveryStateNoHandlerRunsAfterwards) {
  struct Case {
    const char* state;
    std::vector<Ms> presses;
    Ms closeAt;
    std::string timers;
  };
  const std::vector<Case> cases{
      {"idle", {}, 1000, "...."},
      {"contracting", {0}, 200, "1..."},
      {"pause after contracting", {0}, 1000, ".2.."},
      {"expanding", {0}, 2000, "..3."},
      {"pause after expanding", {0}, 3000, "...4"},
      {"contracting in teal", {0}, 4000, "1..."},
      {"both moving timers", {0, 2000}, 2100, "1.3."},
      {"the moment contracting ends", {0}, 450, ".2.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Program program;
    for (Ms press : c.presses) program.PressAt(press);
    program.AdvanceTo(c.closeAt);
    ASSERT_EQ(program.Timers(), c.timers);
    const std::size_t handled = program.Log().size();
    const Bitmap image = program.form->PaintBox1->Canvas.Image();

    program.form->UserClosed();
    program.AdvanceTo(c.closeAt + 20'000);
    program.form->Button1->Click();
    program.AdvanceTo(c.closeAt + 40'000);

    EXPECT_EQ(program.Log().size(), handled);
    EXPECT_TRUE(program.app.Terminated());
    EXPECT_EQ(program.app.ExitCode(), 0);
    EXPECT_FALSE(program.clock.NextWakeUp().has_value());
    const Bitmap& after = program.form->PaintBox1->Canvas.Image();
    EXPECT_TRUE(image == after);
  }
}

}  // namespace
}  // namespace sequence_test
