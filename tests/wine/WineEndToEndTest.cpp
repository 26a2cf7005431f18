// The Windows program under Wine on a private Xvfb server, watched from outside through the X
// server as the Linux program is: the window's place, title and icon, the paint area frame by
// frame, presses by XTest, covering, closing, and the error boxes of a start without the layout
// and of a system that gives no timer. What depends on Wine's settings (its frame metrics, icon
// sizes and desktop colour) is asked of the Windows API by wine_probe.exe, not assumed.

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/e2e/FrameFollower.h"
#include "tests/platform/CaseName.h"
#include "tests/wine/WineSession.h"
#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/WindowOps.h"
#include "tools/xdriver/XDriver.h"

namespace {

using namespace fourbars_window;
using xdriver::Clock;
using xdriver::Image;
using xdriver::milliseconds;

const std::string kPrograms = FOURBARS_WIN32_BUILD;
const std::string kFourbars = kPrograms + "/fourbars.exe";
const std::string kWithoutLayout = kPrograms + "/tests/wine/programs/fourbars_without_layout.exe";
const std::string kWithoutTimers = kPrograms + "/tests/wine/programs/fourbars_without_timers.exe";
const std::string kClassRefused = kPrograms + "/tests/wine/programs/fourbars_class_refused.exe";
const std::string kProbe = kPrograms + "/tests/wine/programs/wine_probe.exe";

// Wine starts slowly the first time in a prefix and a little less slowly after.
constexpr milliseconds kWineStart{30000};

const std::string kPrefix = WINEPREFIX_DIR;

// The probe's answer, one fact a line: a name, then its values.
std::vector<std::string> Probe(const std::string& display, const std::string& command) {
  return wine_session::OutputOf(display, kPrefix, {kProbe, command});
}

struct Metrics {
  int frameLeft = 0;  // of the client area, from the frame's corner
  int frameTop = 0;
  std::pair<int, int> icon;
  std::pair<int, int> smallIcon;
  std::uint32_t desktop = 0;  // 0x00RRGGBB
};

Metrics MetricsOf(const std::vector<std::string>& lines) {
  const auto numbers = [&](const std::string& name) {
    std::istringstream in(wine_session::Fact(lines, name).value_or(""));
    std::pair<int, int> pair{-1, -1};
    in >> pair.first >> pair.second;
    return pair;
  };
  Metrics metrics;
  std::tie(metrics.frameLeft, metrics.frameTop) = numbers("frame");
  metrics.icon = numbers("icon");
  metrics.smallIcon = numbers("smallicon");
  metrics.desktop = static_cast<std::uint32_t>(
      std::stoul(wine_session::Fact(lines, "desktop").value(), nullptr, 16));
  return metrics;
}

struct Box {
  struct Button {
    std::string label;
    int centreX;  // in the box's client area
    int centreY;
  };
  std::string title;
  std::string text;
  std::vector<Button> buttons;

  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const Button& button : buttons) labels.push_back(button.label);
    return labels;
  }
  const Button& Labelled(const std::string& label) const {
    for (const Button& button : buttons) {
      if (button.label == label) return button;
    }
    throw std::runtime_error("the box has no button " + label);
  }
};

Box BoxOf(const std::vector<std::string>& lines) {
  Box box{wine_session::Fact(lines, "title").value_or("(no message box)"),
          wine_session::Fact(lines, "text").value_or(""),
          {}};
  for (const std::string& line : lines) {
    if (!line.starts_with("button ")) continue;
    std::istringstream in(line.substr(7));
    int left = 0, top = 0, right = 0, bottom = 0;
    in >> left >> top >> right >> bottom;
    std::string label;
    std::getline(in >> std::ws, label);
    box.buttons.push_back({label, (left + right) / 2, (top + bottom) / 2});
  }
  return box;
}

class Wine : public testing::Test {
 protected:
  ~Wine() override {
    // Every Wine process of the prefix ends with the test, so that the next one starts afresh on
    // its own server.
    program_.reset();
    wine_session::EndAll(server_.DisplayName(), kPrefix);
  }

  void Start(const std::string& program) {
    program_.emplace(wine_session::kWine, std::vector<std::string>{program},
                     wine_session::Environment(server_.DisplayName(), kPrefix));
  }

  // Starts the program and waits for its window, painted in the desktop colour.
  void StartWindow(const std::string& program) {
    Start(program);
    window_ = x_.WaitForWindow(kTitle, kWineStart, &*program_);
    metrics_ = MetricsOf(Probe(server_.DisplayName(), "metrics"));
    follower_.emplace(x_, window_, metrics_.desktop);
    ASSERT_NO_FATAL_FAILURE(follower_->WaitUntilPainted());
  }

  Image PaintArea() { return follower_->PaintArea(); }
  void Press() { x_.Click(window_, kButtonCentreX, kButtonCentreY); }

  // Waits for the error box and answers it as the user would, with a click.
  Box AnswerBox(const std::string& answer) {
    boxWindow_ = x_.WaitForWindow("Error", kWineStart, &*program_);
    const Box box = BoxOf(Probe(server_.DisplayName(), "box"));
    const Box::Button& button = box.Labelled(answer);
    x_.Click(boxWindow_, button.centreX, button.centreY);
    return box;
  }

  // Workaround(Wine): Wine takes the box's window off the X server lazily: while the program's
  // thread sleeps with nothing to do, as when no timer runs, it stays there for up to two seconds
  // after the box has gone from the program.
  void WaitUntilTheBoxHasGone() {
    const auto deadline = Clock::now() + milliseconds(5000);
    while (x_.Exists(boxWindow_)) {
      ASSERT_LT(Clock::now(), deadline) << "the error box is still on the screen";
      std::this_thread::sleep_for(milliseconds(20));
    }
  }

  std::optional<int> ExitCode() { return program_->WaitForExit(milliseconds(10000)); }

  void CloseAndExpectExitCodeZero() {
    x_.Close(window_);
    EXPECT_EQ(ExitCode(), 0);
  }

  xdriver::PrivateXServer server_;
  xdriver::XSession x_{server_.DisplayName()};
  std::optional<xdriver::ChildProcess> program_;
  xdriver::WindowId window_ = 0;
  xdriver::WindowId boxWindow_ = 0;
  Metrics metrics_;
  std::optional<FrameFollower> follower_;
};

TEST_F(Wine, WindowStandsAtItsPlaceWithItsTitleIconAndTheDesktopColour) {
  ASSERT_NO_FATAL_FAILURE(StartWindow(kFourbars));
  // Without a window manager Wine's X window is the client area, inside the frame that Wine
  // draws itself: the frame's corner is where the layout puts the window.
  const xdriver::Geometry geometry = x_.GeometryOf(window_);
  EXPECT_EQ(geometry.x - metrics_.frameLeft, kLeft);
  EXPECT_EQ(geometry.y - metrics_.frameTop, kTop);
  EXPECT_EQ(geometry.width, kClientWidth);
  EXPECT_EQ(geometry.height, kClientHeight);
  const xdriver::Titles titles = x_.TitlesOf(window_);
  EXPECT_EQ(titles.netWmName, kTitle);
  EXPECT_EQ(titles.wmName, kTitle);
  // Wine hands the window's large and small icons to the X server, at the system's sizes.
  std::vector<std::pair<int, int>> iconSizes = x_.IconSizesOf(window_);
  std::sort(iconSizes.rbegin(), iconSizes.rend());
  EXPECT_EQ(iconSizes, (std::vector<std::pair<int, int>>{metrics_.icon, metrics_.smallIcon}));

  const WindowPicture picture = LookAt(x_.Grab(window_), metrics_.desktop);
  EXPECT_EQ(picture.stray, std::nullopt) << "a pixel off the button is not the desktop colour";
  EXPECT_GT(picture.buttonPixels, 0) << "the button is not drawn";
  // Nothing moves by itself.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(Untouched(PaintArea(), metrics_.desktop));
  CloseAndExpectExitCodeZero();
}

// What a screen reader is told, asked from another process as one asks, through
// AccessibleObjectFromWindow: the window by its title, the paint area an animation named for
// what it shows, Button1 a push button by its caption. Roles are ROLE_SYSTEM_* values.
// Where Wine 8.0's oleacc differs from Windows: the window's own object (OBJID_WINDOW) answers
// neither role nor name, where Windows gives ROLE_SYSTEM_WINDOW and the title; and it gives the
// client area of every window the client role, a push button's too, where Windows' standard
// object gives ROLE_SYSTEM_PUSHBUTTON. The probe asks what it gives a push button of its own.
TEST_F(Wine, AScreenReaderIsToldTheWindowTheAnimationAndTheButtonByRoleAndName) {
  constexpr const char* kWindowRole = "9";      // ROLE_SYSTEM_WINDOW
  constexpr const char* kClientRole = "10";     // ROLE_SYSTEM_CLIENT
  constexpr const char* kAnimationRole = "54";  // ROLE_SYSTEM_ANIMATION
  ASSERT_NO_FATAL_FAILURE(StartWindow(kFourbars));
  const std::vector<std::string> told = Probe(server_.DisplayName(), "accessible");
  std::string listed;
  for (const std::string& line : told) listed += "\n  " + line;
  const std::optional<std::string> window = wine_session::Fact(told, "window");
  EXPECT_TRUE(window == std::string(kWindowRole) + " Form1" || window == "none") << listed;
  EXPECT_EQ(wine_session::Fact(told, "client"), std::string(kClientRole) + " Form1") << listed;
  EXPECT_EQ(wine_session::Fact(told, "control FourbarsPaintBox"),
            std::string(kAnimationRole) + " Four-bar figures")
      << listed;
  const std::optional<std::string> pushButton = wine_session::Fact(told, "pushbutton");
  ASSERT_TRUE(pushButton.has_value()) << listed;
  EXPECT_EQ(wine_session::Fact(told, "control Button"), *pushButton + " Button1") << listed;
  CloseAndExpectExitCodeZero();
}

TEST_F(Wine, PressRunsOneFullCycleFrameByFrameThenCloseEndsWithExitCodeZero) {
  ASSERT_NO_FATAL_FAILURE(StartWindow(kFourbars));
  Press();
  constexpr std::size_t kContracted = 15;
  constexpr std::size_t kExpanded = 16 + 35;
  constexpr std::size_t kRecontracted = kExpanded + 1 + 35;
  constexpr std::size_t kNextPause = kRecontracted + 1;
  ASSERT_NO_FATAL_FAILURE(follower_->FollowUntil(kNextPause, milliseconds(15000)));
  EXPECT_TRUE(follower_->WasSeen(kContracted) && follower_->WasSeen(kExpanded) &&
              follower_->WasSeen(kRecontracted))
      << "each of these frames stays for a second, yet one was not seen: " << follower_->Seen();
  std::printf("Frames seen: %s\nPictures caught between two frames: %d\n",
              follower_->Seen().c_str(), follower_->UnexplainedCount());
  // Closed mid-animation, with a moving timer running.
  CloseAndExpectExitCodeZero();
}

struct KeyCase {
  const char* name;
  const char* keysym;
};

void PrintTo(const KeyCase& key, std::ostream* out) {
  *out << key.name;
}

class WineKey : public Wine, public testing::WithParamInterface<KeyCase> {};

TEST_P(WineKey, PressesTheButtonWhichHasTheFocus) {
  ASSERT_NO_FATAL_FAILURE(StartWindow(kFourbars));
  x_.PressKey(GetParam().keysym);
  ASSERT_NO_FATAL_FAILURE(follower_->FollowUntil(15, milliseconds(5000)));
  CloseAndExpectExitCodeZero();
}

INSTANTIATE_TEST_SUITE_P(Keys, WineKey,
                         testing::Values(KeyCase{"Space", "space"}, KeyCase{"Enter", "Return"},
                                         KeyCase{"KeypadEnter", "KP_Enter"}),
                         testing_support::CaseName());

// Held past the server's autorepeat delay, a key sends a press every few tens of milliseconds;
// each would start contracting afresh in blue. Held for 1.5 s, Enter pressed once has the
// animation expanding in amber by the time it is let go. (Space presses the button when it is
// let go, as a button does.)
class WineHeldKey : public WineKey {};

TEST_P(WineHeldKey, PressesTheButtonOnce) {
  ASSERT_NO_FATAL_FAILURE(StartWindow(kFourbars));
  x_.PressKey(GetParam().keysym, milliseconds(1500));
  const std::optional<Reading> reading = ReadFrame(PaintArea());
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->fill, Fill::Amber) << "shift " << reading->shift;
  CloseAndExpectExitCodeZero();
}

INSTANTIATE_TEST_SUITE_P(Keys, WineHeldKey,
                         testing::Values(KeyCase{"Enter", "Return"},
                                         KeyCase{"KeypadEnter", "KP_Enter"}),
                         testing_support::CaseName());

struct Disturbance {
  const char* name;
  void (*apply)(window_ops::WindowOps&, xdriver::WindowId);
};

void PrintTo(const Disturbance& disturbance, std::ostream* out) {
  *out << disturbance.name;
}

class WineDisturbed : public Wine, public testing::WithParamInterface<Disturbance> {};

// Done from outside, as another program or a window manager would: the window comes back with
// its picture pixel for pixel, the paint area and the button where they were.
TEST_P(WineDisturbed, TheWindowShowsItsPictureAgain) {
  ASSERT_NO_FATAL_FAILURE(StartWindow(kFourbars));
  Press();
  // The contracted frame stays for the whole second of the pause.
  ASSERT_NO_FATAL_FAILURE(follower_->FollowUntil(15, milliseconds(5000)));
  const Image before = x_.Grab(window_);
  window_ops::WindowOps ops(x_);
  GetParam().apply(ops, window_);
  const auto deadline = Clock::now() + milliseconds(500);
  Image after = x_.Grab(window_);
  while (after != before && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
    after = x_.Grab(window_);
  }
  EXPECT_TRUE(after == before) << "the window does not show its picture again";
  CloseAndExpectExitCodeZero();
}

INSTANTIATE_TEST_SUITE_P(
    Disturbances, WineDisturbed,
    testing::Values(Disturbance{"CoveredAndUncovered",
                                [](window_ops::WindowOps& ops, xdriver::WindowId window) {
                                  ops.Cover(window, 0xFF00FF);
                                  ops.Uncover();
                                }},
                    // Without a window manager nothing acts on a request to iconify; unmapping and
                    // mapping the window is what one does to minimise and restore it.
                    Disturbance{"MinimisedAndRestored",
                                [](window_ops::WindowOps& ops, xdriver::WindowId window) {
                                  ops.Unmap(window);
                                  ops.Map(window);
                                }},
                    Disturbance{"ShrunkAndGrownBack",
                                [](window_ops::WindowOps& ops, xdriver::WindowId window) {
                                  ops.Resize(window, 200, 100);
                                  ops.Resize(window, kClientWidth, kClientHeight);
                                }}),
    testing_support::CaseName());

struct AnswerCase {
  const char* name;
  const char* button;
  bool ends;
};

void PrintTo(const AnswerCase& answer, std::ostream* out) {
  *out << answer.name;
}

class WineAnswer : public Wine, public testing::WithParamInterface<AnswerCase> {};

TEST_P(WineAnswer, WithoutItsLayoutTheProgramShowsTheErrorBeforeAnyWindowThenEnds) {
  Start(kWithoutLayout);
  const Box box = AnswerBox(GetParam().button);
  EXPECT_EQ(box.text,
            "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be "
            "used. See the global variable RequireDerivedFormResource.");
  EXPECT_EQ(box.Labels(), (std::vector<std::string>{"Continue", "End program"}));
  EXPECT_EQ(ExitCode(), 1) << "whatever the answer";
  EXPECT_THROW(x_.WaitForWindow(kTitle, milliseconds(0)), std::runtime_error)
      << "a window was shown";
}

TEST_P(WineAnswer, WhereTheSystemRefusesTheWindowClassTheProgramSaysWhyBeforeAnyWindowThenEnds) {
  Start(kClassRefused);
  const Box box = AnswerBox(GetParam().button);
  EXPECT_EQ(box.text, "RegisterClassExW failed (error 1410): Class already exists.")
      << "the system's own message";
  EXPECT_EQ(box.Labels(), (std::vector<std::string>{"Continue", "End program"}));
  EXPECT_EQ(ExitCode(), 1) << "whatever the answer";
  EXPECT_THROW(x_.WaitForWindow(kTitle, milliseconds(0)), std::runtime_error)
      << "a window was shown";
}

TEST_P(WineAnswer, WhereTheSystemGivesNoTimerThePressShowsTheErrorAndTheAnswerDecides) {
  ASSERT_NO_FATAL_FAILURE(StartWindow(kWithoutTimers));
  Press();
  const Box box = AnswerBox(GetParam().button);
  EXPECT_EQ(box.title, "Error");
  EXPECT_EQ(box.text, "No timers available");
  EXPECT_EQ(box.Labels(), (std::vector<std::string>{"Continue", "End program"}));
  if (GetParam().ends) {
    EXPECT_EQ(ExitCode(), 1);
    return;
  }
  // Timer1 counts as enabled but never ticks: nothing is drawn, and where the box lay the window
  // shows its picture again.
  ASSERT_NO_FATAL_FAILURE(WaitUntilTheBoxHasGone());
  ASSERT_NO_FATAL_FAILURE(follower_->WaitUntilPainted());
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(Untouched(PaintArea(), metrics_.desktop));
  CloseAndExpectExitCodeZero();
}

INSTANTIATE_TEST_SUITE_P(Answers, WineAnswer,
                         testing::Values(AnswerCase{"Continue", "Continue", false},
                                         AnswerCase{"EndProgram", "End program", true}),
                         testing_support::CaseName());

}  // namespace
