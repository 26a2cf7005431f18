// The error box over the running animation, with the program's own Qt timer source in real time
// rather than the manual clock: the box holds every tick while it is up, and what follows is the
// stall or the end that the answer asks for. The box is answered by the test on the offscreen
// platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "animation/Sequence.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "platform/backends/qt/QtTimerSource.h"
#include "platform/backends/qt/QtWidgetSet.h"
#include "tests/platform/CaseName.h"
#include "tests/platform/FormResourceSwitch.h"
#include "tests/platform/QtWindows.h"
#include "ui/Unit1.h"

namespace {

using Ms = long long;

// The program's timer source, refusing the next start of one named timer.
class RefusingQtTimerSource : public widgetset::QtTimerSource {
 public:
  std::string refuse;

  bool Grant(std::string_view timerName) override {
    if (timerName != refuse) return true;
    refuse.clear();
    return false;
  }
};

struct Call {
  int handler;  // 0 for Button1Click, n for TimernTimer
  Ms time;      // since the press
  std::int32_t shift;
  bool failed;  // an error ended it
};

struct AnswerCase {
  const char* name;
  const char* button;
  bool ends;
};

void PrintTo(const AnswerCase& answer, std::ostream* out) {
  *out << answer.name;
}

class LiveErrorBoxTest : public testing::TestWithParam<AnswerCase> {
 protected:
  void SetUp() override {
    Shift = 0;
    app.Initialize();
    app.CreateForm(form);
    ASSERT_NE(form, nullptr);
    std::array<TNotifyEvent*, 5> events{&form->Button1->OnClick, &form->Timer1->OnTimer,
                                        &form->Timer2->OnTimer, &form->Timer3->OnTimer,
                                        &form->Timer4->OnTimer};
    for (int handler = 0; handler < 5; ++handler) {
      *events[handler] = [this, handler, original = *events[handler]](TObject* sender) {
        try {
          original(sender);
        } catch (...) {
          calls.push_back({handler, Since(), Shift, true});
          throw;
        }
        calls.push_back({handler, Since(), Shift, false});
      };
    }
  }
  void TearDown() override { Shift = 0; }

  Ms Since() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - pressed).count();
  }

  testing_support::RequireDerivedFormResourceSetTo required{true};
  widgetset::QtWidgetSet widgets;
  RefusingQtTimerSource clock;
  TApplication app{widgets, clock};
  TForm1* form = nullptr;
  TimePoint pressed{};
  std::vector<Call> calls;
};

// Timer2's tick at the end of the first pause, 1450 ms after the press, has its start of Timer3
// refused: the handler ends there, before it draws, and Timer2 keeps running. The box stays up
// past Timer2's next due time; that tick waits until the box is gone.
TEST_P(LiveErrorBoxTest, HoldsTheTicksWhileUpThenStallsOrEnds) {
  constexpr Ms kBoxUp = 1200;
  constexpr Ms kWatched = 1200;
  clock.refuse = "Timer3";
  Ms shownAt = -1;
  Ms answeredAt = -1;
  std::size_t callsBeforeBox = 0;
  QString text;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (shownAt < 0) {
      shownAt = Since();
      callsBeforeBox = calls.size();
      text = box->text();
    }
    if (Since() - shownAt < kBoxUp) return;
    poll.stop();
    answeredAt = Since();
    EXPECT_EQ(calls.size(), callsBeforeBox) << "a handler ran while the box was up";
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == GetParam().button) button->click();
    }
    if (!GetParam().ends) {
      QTimer::singleShot(kWatched, [&] { testing_support::WindowTitled("Form1")->close(); });
    }
  });
  QTimer::singleShot(0, [&] {
    pressed = clock.Now();
    form->Button1->Click();
    poll.start();
  });
  app.Run();

  ASSERT_GE(answeredAt, 0) << "no error box came";
  EXPECT_EQ(text.toStdString(), "No timers available");
  // The press, fifteen contracting ticks, and the tick whose write was refused.
  ASSERT_GE(callsBeforeBox, 17u);
  EXPECT_EQ(calls[16].handler, 2);
  EXPECT_EQ(calls[16].shift, kContractedShift);
  EXPECT_TRUE(calls[16].failed);
  EXPECT_TRUE(form->Timer3->Enabled) << "a refused timer stays marked enabled";
  EXPECT_FALSE(app.Timers().Running(*form->Timer3));
  std::vector<int> after;
  for (std::size_t i = callsBeforeBox; i < calls.size(); ++i) after.push_back(calls[i].handler);
  if (GetParam().ends) {
    EXPECT_TRUE(after.empty());
    EXPECT_TRUE(app.Terminated());
    EXPECT_NE(app.ExitCode(), 0);
  } else {
    // The tick that waited, once: it finds Timer3 marked enabled, draws and stops Timer2. Then
    // the sequence stands still until the close.
    EXPECT_EQ(after, std::vector<int>{2});
    EXPECT_FALSE(form->Timer2->Enabled);
    EXPECT_EQ(Shift, kContractedShift);
    EXPECT_EQ(app.ExitCode(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, LiveErrorBoxTest,
                         testing::Values(AnswerCase{"Continue", "Continue", false},
                                         AnswerCase{"EndProgram", "End program", true}),
                         testing_support::CaseName());

}  // namespace
