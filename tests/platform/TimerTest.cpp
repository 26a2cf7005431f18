#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "platform/TimerQueue.h"
#include "platform/backends/null/ManualClock.h"
#include "platform/backends/null/NullPlatform.h"
#include "tests/platform/CaseName.h"
#include "tests/platform/Headless.h"

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing_support::Ms;
using testing_support::ThenOnTick;

namespace {

// A stopped timer owned by the application that logs the source's time of each of its ticks, so
// that the test's first write decides when it runs.
TTimer& AddLoggingTimer(TApplication& app, const TimerSource& source, std::string name,
                        std::uint32_t interval, std::vector<int>& log) {
  auto& timer = static_cast<TTimer&>(app.InsertComponent(std::make_unique<TTimer>(&app)));
  timer.Name = std::move(name);
  timer.Enabled = false;
  timer.Interval = interval;
  timer.OnTimer = [&source, &log](TObject*) { log.push_back(Ms(source.Now())); };
  return timer;
}

// Standalone timers owned by a headless application on the manual clock.
class TimerTest : public testing::Test {
 protected:
  TTimer& AddTimer(std::string name, std::uint32_t interval, std::vector<int>& log) {
    return AddLoggingTimer(app, clock, std::move(name), interval, log);
  }

  widgetset::NullPlatform<> platform;
  ManualClock& clock = platform.clock;
  TApplication& app = platform.application;
};

struct Write {
  enum Property { kEnabled, kInterval } property;
  std::uint32_t value;
};

struct WriteCase {
  const char* name;
  // The timer's state from time 0, when it starts if it can.
  bool enabled;
  std::uint32_t interval;
  bool handler;
  // Done in this order at 250 ms.
  std::vector<Write> writes;
  // Every tick up to 700 ms.
  std::vector<int> ticks;
};
void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << c.name;
}

class TimerWriteTest : public TimerTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(TimerWriteTest, TicksFollowTheWrites) {
  const WriteCase& c = GetParam();
  std::vector<int> ticks;
  TTimer& timer = AddTimer("Timer1", c.interval, ticks);
  if (!c.handler) timer.OnTimer = nullptr;
  timer.Enabled = c.enabled;

  clock.AdvanceTo(250ms);
  for (const Write& write : c.writes) {
    if (write.property == Write::kEnabled) {
      timer.Enabled = write.value != 0;
    } else {
      timer.Interval = write.value;
    }
  }
  clock.AdvanceTo(700ms);
  EXPECT_EQ(ticks, c.ticks);
}

constexpr Write kOn{Write::kEnabled, 1};
constexpr Write kOff{Write::kEnabled, 0};
constexpr Write IntervalOf(std::uint32_t ms) {
  return {Write::kInterval, ms};
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TimerWriteTest,
    testing::Values(
        WriteCase{"EnabledRewrittenKeepsThePeriod",
                  true,
                  100,
                  true,
                  {kOn},
                  {100, 200, 300, 400, 500, 600, 700}},
        WriteCase{"IntervalRewrittenKeepsThePeriod",
                  true,
                  100,
                  true,
                  {IntervalOf(100)},
                  {100, 200, 300, 400, 500, 600, 700}},
        WriteCase{"DisabledRewrittenStaysQuiet", false, 100, true, {kOff}, {}},
        WriteCase{"NewIntervalCountsFromTheWrite",
                  true,
                  100,
                  true,
                  {IntervalOf(150)},
                  {100, 200, 400, 550, 700}},
        WriteCase{"IntervalThereAndBackRestarts",
                  true,
                  100,
                  true,
                  {IntervalOf(150), IntervalOf(100)},
                  {100, 200, 350, 450, 550, 650}},
        WriteCase{
            "OffAndOnAgainRestarts", true, 100, true, {kOff, kOn}, {100, 200, 350, 450, 550, 650}},
        WriteCase{"DisablingStops", true, 100, true, {kOff}, {100, 200}},
        WriteCase{"EnablingCountsFromTheWrite", false, 100, true, {kOn}, {350, 450, 550, 650}},
        WriteCase{"IntervalZeroStops", true, 100, true, {IntervalOf(0)}, {100, 200}},
        WriteCase{"IntervalFromZeroStarts", true, 0, true, {IntervalOf(100)}, {350, 450, 550, 650}},
        WriteCase{"EnablingWithIntervalZeroGivesNoTick", false, 0, true, {kOn}, {}},
        WriteCase{"IntervalOfDisabledTimerGivesNoTick", false, 100, true, {IntervalOf(50)}, {}},
        WriteCase{"EnablingWithoutHandlerGivesNoTick", false, 100, false, {kOn}, {}},
        WriteCase{"IntervalWithoutHandlerGivesNoTick", true, 100, false, {IntervalOf(50)}, {}}),
    testing_support::CaseName());

TEST_F(TimerTest, LongestIntervalIsKeptWhole) {
  std::vector<int> ticks;
  TTimer& timer = AddTimer("Timer1", std::numeric_limits<std::uint32_t>::max(), ticks);
  clock.AdvanceTo(5ms);
  timer.Enabled = true;
  EXPECT_EQ(clock.NextWakeUp(), 5ms + milliseconds(std::numeric_limits<std::uint32_t>::max()));
}

TEST_F(TimerTest, TimerStoppedByAHandlerMissesItsTickDueAtTheSameInstant) {
  // Whichever of the two runs first at 100 ms stops the other, whose tick is due then too.
  std::vector<int> first;
  std::vector<int> second;
  TTimer& a = AddTimer("Timer1", 100, first);
  TTimer& b = AddTimer("Timer2", 100, second);
  ThenOnTick(a, [&] { b.Enabled = false; });
  ThenOnTick(b, [&] { a.Enabled = false; });
  a.Enabled = true;
  b.Enabled = true;

  clock.AdvanceTo(250ms);
  EXPECT_EQ(first.size() + second.size(), 2u) << "one tick at 100, then the survivor's at 200";
  EXPECT_TRUE(first.empty() || second.empty());
}

TEST_F(TimerTest, TimerRestartedByAHandlerMissesItsTickDueAtTheSameInstant) {
  std::vector<int> first;
  std::vector<int> second;
  TTimer& a = AddTimer("Timer1", 100, first);
  TTimer& b = AddTimer("Timer2", 100, second);
  ThenOnTick(a, [&] {
    if (first.size() == 1) b.Interval = 50;
  });
  a.Enabled = true;
  b.Enabled = true;

  clock.AdvanceTo(220ms);
  EXPECT_EQ(first, (std::vector<int>{100, 200}));
  EXPECT_EQ(second, (std::vector<int>{150, 200}));
}

TEST_F(TimerTest, HandlerIsPassedItsTimer) {
  std::vector<int> ticks;
  TTimer& timer = AddTimer("Timer1", 100, ticks);
  TObject* sender = nullptr;
  timer.OnTimer = [&](TObject* s) { sender = s; };
  timer.Enabled = true;
  clock.AdvanceTo(100ms);
  EXPECT_EQ(sender, &timer);
}

TEST_F(TimerTest, RefusedEnableLeavesTheTimerEnabledButQuietUntilAChangingWrite) {
  std::vector<int> ticks;
  TTimer& timer = AddTimer("Timer1", 100, ticks);
  clock.AdvanceTo(50ms);
  clock.RefuseNextStartOf("Timer1");
  try {
    timer.Enabled = true;
    ADD_FAILURE() << "the refused start raised nothing";
  } catch (const EOutOfResources& error) {
    EXPECT_STREQ(error.what(), "No timers available");
  }
  EXPECT_TRUE(timer.Enabled);
  EXPECT_FALSE(app.Timers().Running(timer));

  clock.AdvanceTo(1s);
  timer.Enabled = true;  // the value it holds: still nothing starts it
  clock.AdvanceTo(2s);
  EXPECT_TRUE(ticks.empty());

  timer.Interval = 200;
  clock.AdvanceTo(2500ms);
  EXPECT_EQ(ticks, (std::vector<int>{2200, 2400}));
}

TEST_F(TimerTest, RefusedIntervalChangeEndsTheRunningPeriod) {
  std::vector<int> ticks;
  TTimer& timer = AddTimer("Timer1", 100, ticks);
  timer.Enabled = true;
  clock.AdvanceTo(150ms);
  clock.RefuseNextStartOf("Timer1");
  EXPECT_THROW(timer.Interval = 30, EOutOfResources);
  EXPECT_TRUE(timer.Enabled);
  EXPECT_EQ(timer.Interval, 30u);

  clock.AdvanceTo(1s);
  EXPECT_EQ(ticks, (std::vector<int>{100}));
  timer.Enabled = false;
  timer.Enabled = true;
  clock.AdvanceTo(1100ms);
  EXPECT_EQ(ticks, (std::vector<int>{100, 1030, 1060, 1090}));
}

TEST_F(TimerTest, RefusalIsForTheNamedTimerOnly) {
  std::vector<int> first;
  std::vector<int> second;
  TTimer& a = AddTimer("Timer1", 100, first);
  TTimer& b = AddTimer("Timer2", 100, second);
  clock.RefuseNextStartOf("Timer2");
  a.Enabled = true;
  EXPECT_THROW(b.Enabled = true, EOutOfResources);
  clock.AdvanceTo(100ms);
  EXPECT_EQ(first, (std::vector<int>{100}));
  EXPECT_TRUE(second.empty());
}

// A clock that stands still until the test moves it, and whose wake-ups the test delivers by
// hand: a queue woken late, or a handler that runs long, as on a busy machine.
class SteppedSource : public TimerSource {
 public:
  TimePoint Now() const override { return now; }
  void WakeAt(TimerQueue&, std::optional<TimePoint> deadline) override { wakeUp = deadline; }
  bool Grant(std::string_view) override { return true; }

  TimePoint now{0};
  std::optional<TimePoint> wakeUp;
};

class SteppedTimerTest : public testing::Test {
 protected:
  // Started at the source's time.
  TTimer& AddTimer(std::string name, std::uint32_t interval, std::vector<int>& log) {
    TTimer& timer = AddLoggingTimer(app, source, std::move(name), interval, log);
    timer.Enabled = true;
    return timer;
  }

  widgetset::NullPlatform<SteppedSource> platform;
  SteppedSource& source = platform.clock;
  TApplication& app = platform.application;
};

TEST_F(SteppedTimerTest, LateWakeUpDeliversOneTickAndKeepsTheGrid) {
  std::vector<int> ticks;
  AddTimer("Timer1", 30, ticks);
  source.now = 100ms;
  app.Timers().DeliverDue();
  EXPECT_EQ(ticks, (std::vector<int>{100}));
  EXPECT_EQ(source.wakeUp, 120ms);
}

TEST_F(SteppedTimerTest, LongHandlerLeavesOneWaitingTickPerTimer) {
  std::vector<int> fast;
  std::vector<int> slow;
  TTimer& a = AddTimer("Timer1", 30, fast);
  AddTimer("Timer2", 50, slow);
  ThenOnTick(a, [&] {
    if (fast.size() == 1) source.now += 100ms;
  });
  source.now = 30ms;
  app.Timers().DeliverDue();
  EXPECT_EQ(fast, (std::vector<int>{30, 130}));
  EXPECT_EQ(slow, (std::vector<int>{130}));
  ASSERT_TRUE(source.wakeUp.has_value());
  EXPECT_GT(*source.wakeUp, 130ms);
}

struct LateTickCase {
  const char* name;
  std::chrono::nanoseconds late;
  std::chrono::nanoseconds timer2Due;
};
void PrintTo(const LateTickCase& c, std::ostream* out) {
  *out << c.name;
}

class LateTickTest : public SteppedTimerTest, public testing::WithParamInterface<LateTickCase> {};

// A handler that takes 7 ms stops Timer1 (100 ms) and starts Timer2 (40 ms). While the tick comes
// on time, Timer2 counts from its due time, so that chained timers do not drift by the time their
// handlers take; a later tick counts from the moment of the start, so that Timer2's period is not
// cut short by the delay.
TEST_P(LateTickTest, StartInsideAHandlerCountsFromTheDueTimeOnlyWhileTheTickIsOnTime) {
  const LateTickCase& c = GetParam();
  std::vector<int> first;
  std::vector<int> second;
  TTimer& a = AddTimer("Timer1", 100, first);
  TTimer& b = AddTimer("Timer2", 40, second);
  b.Enabled = false;
  ThenOnTick(a, [&] {
    source.now += 7ms;
    a.Enabled = false;
    b.Enabled = true;
  });
  source.now = 100ms + c.late;
  app.Timers().DeliverDue();
  EXPECT_EQ(source.wakeUp, c.timer2Due);

  source.now += 10ms;  // outside a handler a start counts from the moment of the write
  b.Interval = 20;
  EXPECT_EQ(source.wakeUp, source.now + 20ms);
}

constexpr auto kTolerance = TimerQueue::kOnTimeTolerance;

INSTANTIATE_TEST_SUITE_P(Ticks, LateTickTest,
                         testing::Values(LateTickCase{"OnTime", 0ns, 140ms},
                                         LateTickCase{"HalfAMillisecondLate", 500us, 140ms},
                                         LateTickCase{"LateByTheTolerance", kTolerance, 140ms},
                                         LateTickCase{"LateByMoreThanTheTolerance",
                                                      kTolerance + 1ns,
                                                      100ms + kTolerance + 1ns + 7ms + 40ms},
                                         LateTickCase{"FiveMillisecondsLate", 5ms, 152ms},
                                         LateTickCase{"ThreeSecondsLate", 3s, 3147ms}),
                         testing_support::CaseName());

// A window of the tests' own whose timers tick from the start: Timer1 every 100 ms, Timer2 every
// 100 ms, started after Timer1.
class ClosedWindowTest : public testing_support::TestFormFixture {
 protected:
  void SetUp() override {
    Load(testing_support::TestLayout(100, 100));
    ASSERT_NE(form, nullptr) << testing::PrintToString(widgets.events);
    form->onTimer1Timer = [&](TObject*) { timer1.push_back(Ms(clock.Now())); };
    form->onTimer2Timer = [&](TObject*) { timer2.push_back(Ms(clock.Now())); };
    form->onButton1Click = [&](TObject*) { ++clicks; };
  }

  std::vector<int> timer1;
  std::vector<int> timer2;
  int clicks = 0;
};

TEST_F(ClosedWindowTest, NothingReachesAHandlerAfterTheClose) {
  clock.AdvanceTo(250ms);
  form->UserClosed();
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(app.ExitCode(), 0);

  form->Timer1->Enabled = false;
  form->Timer1->Enabled = true;
  form->Timer2->Interval = 10;
  form->Button1->Click();
  clock.AdvanceTo(2s);
  EXPECT_EQ(timer1, (std::vector<int>{100, 200}));
  EXPECT_EQ(timer2, (std::vector<int>{100, 200}));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(widgets.events, (std::vector<std::string>{"window"})) << "and no error";
}

TEST_F(ClosedWindowTest, CloseInsideAHandlerDropsTheTickDueAtTheSameInstant) {
  form->onTimer1Timer = [&](TObject*) {
    timer1.push_back(Ms(clock.Now()));
    form->UserClosed();
  };
  clock.AdvanceTo(2s);
  EXPECT_EQ(timer1, (std::vector<int>{100}));
  EXPECT_TRUE(timer2.empty());
  EXPECT_EQ(app.ExitCode(), 0);
}

}  // namespace
