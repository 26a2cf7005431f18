#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "animation/Sequence.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/backends/null/ManualClock.h"
#include "platform/backends/qt/QtWidgetSet.h"
#include "tests/platform/CaseName.h"
#include "tests/platform/FormResourceSwitch.h"
#include "tests/platform/QtWindows.h"
#include "ui/Unit1.h"

using namespace std::chrono_literals;

namespace {

using testing_support::WindowTitled;

QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool Uniform(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != colour) return false;
    }
  }
  return true;
}

// Waits, inside whatever event loop runs next, for the modal error box, notes its text and which
// other windows are visible, and presses the named answer.
class ErrorBoxAnswer {
 public:
  explicit ErrorBoxAnswer(QString answer) : answer_(std::move(answer)) {
    poll_.setInterval(1);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Answer(); });
    poll_.start();
  }

  QString text;
  int otherVisibleWindows = 0;
  bool answered = false;

 private:
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll_.stop();
    text = box->text();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget != box && widget->isVisible()) ++otherVisibleWindows;
    }
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == answer_) {
        answered = true;
        button->click();
      }
    }
  }

  QString answer_;
  QTimer poll_;
};

class QtWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    Shift = 0;
    app.Initialize();
    app.CreateForm(form);
    ASSERT_NE(form, nullptr);
    window = WindowTitled("Form1");
    ASSERT_NE(window, nullptr);
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (auto* pushButton = qobject_cast<QPushButton*>(child)) {
        button = pushButton;
      } else {
        paintArea = child;
      }
    }
    ASSERT_NE(button, nullptr);
    ASSERT_NE(paintArea, nullptr);
  }
  void TearDown() override { Shift = 0; }

  // Runs the program's event loop with `steps` done inside it; the loop ends when they close the
  // window or end the program.
  void RunWith(std::function<void()> steps) {
    QTimer::singleShot(0, [&] {
      steps();
      if (!app.Terminated()) {
        ADD_FAILURE() << "the steps left the program running";
        window->close();
      }
    });
    app.Run();
  }

  QRgb Background() const { return PixelOf(app.Colors().Resolve(clBackground)); }

  testing_support::RequireDerivedFormResourceSetTo required{true};
  widgetset::QtWidgetSet widgets;
  ManualClock clock;
  TApplication app{widgets, clock};
  TForm1* form = nullptr;
  QWidget* window = nullptr;
  QPushButton* button = nullptr;
  QWidget* paintArea = nullptr;
};

TEST_F(QtWindowTest, ShowsTheDeclaredWindowWhenTheLoopRuns) {
  EXPECT_FALSE(window->isVisible()) << "made hidden";
  EXPECT_EQ(window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 2);
  RunWith([&] {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), QPoint(928, 114));
    EXPECT_EQ(window->size(), QSize(429, 495));
    EXPECT_EQ(paintArea->geometry(), QRect(10, 30, 400, 400));
    EXPECT_EQ(button->geometry(), QRect(8, 432, 75, 25));
    EXPECT_EQ(button->text().toStdString(), "Button1");
    window->close();
  });
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(app.ExitCode(), 0);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(QtWindowTest, ButtonIsTheOnlyControlTabReaches) {
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    EXPECT_EQ((widget->focusPolicy() & Qt::TabFocus) != 0, widget == button)
        << widget->metaObject()->className();
  }
  EXPECT_EQ(window->focusPolicy() & Qt::TabFocus, 0);
}

TEST_F(QtWindowTest, PaintAreaShowsTheWindowBackgroundUntilTheButtonIsPressed) {
  const QImage image = Grab(*paintArea);
  EXPECT_EQ(image.size(), QSize(400, 400));
  EXPECT_TRUE(Uniform(image, Background()));
  EXPECT_NE(Background(), qRgb(0, 0, 0)) << "the declared black never shows";
  EXPECT_EQ(Grab(*window).pixel(5, 5), Background());
}

TEST_F(QtWindowTest, ResizingMovesAndStretchesNothing) {
  for (const QSize size : {QSize(200, 150), QSize(900, 800), QSize(429, 495)}) {
    window->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), size);
    EXPECT_EQ(paintArea->geometry(), QRect(10, 30, 400, 400));
    EXPECT_EQ(button->geometry(), QRect(8, 432, 75, 25));
  }
}

TEST_F(QtWindowTest, PressingTheButtonStartsTheAnimation) {
  const QImage before = Grab(*paintArea);
  button->click();
  EXPECT_TRUE(form->Timer1->Enabled);
  clock.Advance(30ms);
  EXPECT_EQ(Shift, 1);
  const QImage after = Grab(*paintArea);
  EXPECT_NE(after, before);
  EXPECT_FALSE(Uniform(after, Background()));
}

struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers modifiers;
  int clicks;  // for two presses of the key, each held long enough to repeat
};
void PrintTo(const KeyCase& key, std::ostream* out) {
  *out << key.name;
}

class ButtonKeyTest : public QtWindowTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(ButtonKeyTest, PressesTheButtonOnceEachTimeTheKeyGoesDown) {
  const KeyCase& c = GetParam();
  int clicks = 0;
  form->Button1->OnClick = [&, original = form->Button1->OnClick](TObject* sender) {
    ++clicks;
    original(sender);
  };
  const auto send = [&](QEvent::Type type, bool repeated) {
    QKeyEvent event(type, c.key, c.modifiers, QString(), repeated);
    QApplication::sendEvent(button, &event);
  };
  for (int press = 0; press < 2; ++press) {
    send(QEvent::KeyPress, false);
    for (int repeat = 0; repeat < 5; ++repeat) {
      send(QEvent::KeyRelease, true);
      send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
  }
  EXPECT_EQ(clicks, c.clicks);
  EXPECT_EQ(form->Timer1->Enabled, c.clicks > 0);
  EXPECT_FALSE(app.Terminated()) << "only the window system closes the window";
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeyTest,
                         testing::Values(KeyCase{"Space", Qt::Key_Space, Qt::NoModifier, 2},
                                         KeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, 2},
                                         KeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier,
                                                 2},
                                         KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, 0}),
                         testing_support::CaseName());

TEST_F(QtWindowTest, ContinueInTheErrorBoxLeavesTheHandlersState) {
  clock.RefuseNextStartOf("Timer1");
  ErrorBoxAnswer answer("Continue");
  button->click();
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(answer.text.toStdString(), "No timers available");
  EXPECT_FALSE(app.Terminated());
  // Button1Click stopped at the refused start, before it set the step interval.
  EXPECT_TRUE(form->Timer1->Enabled);
  EXPECT_EQ(form->Timer1->Interval, 1000u);
  clock.Advance(2s);
  EXPECT_EQ(Shift, 0);

  button->click();  // its Interval write starts the timer
  clock.Advance(30ms);
  EXPECT_EQ(Shift, 1);
}

TEST_F(QtWindowTest, EndProgramInTheErrorBoxEndsWithAnErrorCode) {
  clock.RefuseNextStartOf("Timer1");
  ErrorBoxAnswer answer("End program");
  button->click();
  EXPECT_TRUE(answer.answered);
  EXPECT_TRUE(app.Terminated());
  EXPECT_NE(app.ExitCode(), 0);
  app.Run();  // returns at once
  EXPECT_FALSE(window->isVisible());
}

TEST_F(QtWindowTest, ClosingMidAnimationEndsWithCodeZeroAndNoFurtherTick) {
  RunWith([&] {
    button->click();
    clock.Advance(300ms);
    EXPECT_EQ(Shift, 10);
    window->close();
  });
  EXPECT_TRUE(app.Terminated());
  EXPECT_EQ(app.ExitCode(), 0);
  const QImage atClose = Grab(*paintArea);
  clock.Advance(5s);
  EXPECT_EQ(Shift, 10);
  EXPECT_EQ(Grab(*paintArea), atClose);
}

TEST(QtStartUp, MissingLayoutIsReportedBeforeAnyWindowAndEnds) {
  testing_support::RequireDerivedFormResourceSetTo required(true);
  FormResources none;
  widgetset::QtWidgetSet widgets;
  ManualClock clock;
  TApplication app(widgets, clock, none);
  app.Initialize();
  TForm1* form = nullptr;
  ErrorBoxAnswer answer("Continue");
  app.CreateForm(form);
  app.Run();
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(answer.text.toStdString(),
            "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be "
            "used. See the global variable RequireDerivedFormResource.");
  EXPECT_EQ(answer.otherVisibleWindows, 0);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(WindowTitled("Form1"), nullptr);
  EXPECT_NE(app.ExitCode(), 0);
}

}  // namespace
