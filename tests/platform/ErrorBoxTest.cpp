#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/backends/null/ManualClock.h"
#include "tests/platform/CaseName.h"
#include "tests/platform/Headless.h"

using namespace std::chrono_literals;
using testing_support::Ms;
using widgetset::ErrorChoice;

namespace {

// Timer1 ticks every 100 ms from the start; Timer2 (70 ms) is stopped until a test starts it.
class ErrorBoxTest : public testing_support::TestFormFixture {
 protected:
  void SetUp() override {
    Load(testing_support::TestLayout(100, 70));
    ASSERT_NE(form, nullptr) << testing::PrintToString(widgets.events);
    widgets.events.clear();
    form->Timer2->Enabled = false;
    form->onTimer1Timer = [&](TObject*) { Log(timer1); };
    form->onTimer2Timer = [&](TObject*) { Log(timer2); };
    // The user takes a second to read the box.
    widgets.whileErrorShown = [&] {
      boxUp = true;
      clock.Advance(1s);
      boxUp = false;
    };
  }

  void Log(std::vector<int>& ticks) {
    EXPECT_FALSE(boxUp) << "a tick ran while the error box was up";
    ticks.push_back(Ms(clock.Now()));
  }

  bool boxUp = false;
  std::vector<int> timer1;
  std::vector<int> timer2;
};

struct AnswerCase {
  const char* name;
  ErrorChoice answer;
  bool ends;
};

class ErrorAnswerTest : public ErrorBoxTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(ErrorAnswerTest, HandlerEndsAtTheFailingStepAndTheAnswerDecides) {
  widgets.answer = GetParam().answer;
  std::vector<std::string> steps;
  form->onButton1Click = [&](TObject*) {
    steps.emplace_back("before");
    clock.RefuseNextStartOf("Timer2");
    form->Timer2->Enabled = true;
    steps.emplace_back("after");
  };
  clock.AdvanceTo(150ms);
  form->Button1->Click();  // no error leaves the click

  EXPECT_EQ(widgets.events, (std::vector<std::string>{"error: No timers available"}));
  EXPECT_EQ(steps, (std::vector<std::string>{"before"}));
  EXPECT_TRUE(form->Timer2->Enabled);
  EXPECT_FALSE(app.Timers().Running(*form->Timer2));
  EXPECT_EQ(app.Terminated(), GetParam().ends);
  if (GetParam().ends) {
    EXPECT_NE(app.ExitCode(), 0);
  } else {
    EXPECT_EQ(app.ExitCode(), 0);
  }

  clock.AdvanceTo(1500ms);
  if (GetParam().ends) {
    EXPECT_EQ(timer1, (std::vector<int>{100}));
  } else {
    // Going on: the tick that fell due during the box once, then the old rhythm.
    EXPECT_EQ(timer1, (std::vector<int>{100, 1150, 1200, 1300, 1400, 1500}));
  }
  EXPECT_TRUE(timer2.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, ErrorAnswerTest,
                         testing::Values(AnswerCase{"Continue", ErrorChoice::Continue, false},
                                         AnswerCase{"EndProgram", ErrorChoice::EndProgram, true}),
                         testing_support::CaseName());

TEST_F(ErrorBoxTest, ErrorInATickIsReportedAndTheTimerGoesOn) {
  form->onTimer2Timer = [&](TObject*) {
    Log(timer2);
    if (timer2.size() == 1) throw std::runtime_error("Timer2 failed");
  };
  form->Timer2->Enabled = true;
  clock.AdvanceTo(1250ms);

  EXPECT_EQ(widgets.events, (std::vector<std::string>{"error: Timer2 failed"}));
  EXPECT_FALSE(app.Terminated());
  // The box was up from 70 ms to 1070 ms; each timer then has one waiting tick, no more.
  EXPECT_EQ(timer1, (std::vector<int>{1070, 1100, 1200}));
  EXPECT_EQ(timer2, (std::vector<int>{70, 1070, 1120, 1190}));
}

TEST_F(ErrorBoxTest, AnyThrownValueStopsAtTheBoundary) {
  widgets.whileErrorShown = nullptr;
  form->onButton1Click = [](TObject*) { throw 42; };
  form->Button1->Click();
  ASSERT_EQ(widgets.events.size(), 1u);
  EXPECT_EQ(widgets.events[0].rfind("error: ", 0), 0u);
  EXPECT_FALSE(app.Terminated());
}

}  // namespace
