// Runs the real program on a private Xvfb server and watches it from outside, through the X
// server only: the window's place and title, the paint area's pixels frame by frame, a press of
// the button by XTest, and the exit code after WM_DELETE_WINDOW.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/FrameFollower.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tests/platform/CaseName.h"
#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/XDriver.h"

namespace {

using namespace fourbars_window;

using xdriver::Clock;
using xdriver::Image;
using xdriver::milliseconds;

// The value of a key of the program's desktop entry, empty without it.
std::string DesktopEntryKey(const std::string& key) {
  std::ifstream entry(FOURBARS_DESKTOP_ENTRY);
  for (std::string line; std::getline(entry, line);) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

class EndToEnd : public testing::Test {
 protected:
  EndToEnd() : window_(x_.WaitForWindow(kTitle, milliseconds(15000))) {}

  Image PaintArea() { return follower_.PaintArea(); }
  void WaitUntilPainted() { follower_.WaitUntilPainted(); }
  void FollowUntil(std::size_t last, milliseconds timeout) { follower_.FollowUntil(last, timeout); }

  void CloseAndExpectExitCodeZero() {
    x_.Close(window_);
    const std::optional<int> code = program_.WaitForExit(milliseconds(10000));
    ASSERT_TRUE(code.has_value()) << "the program did not end within 10 s and was killed";
    EXPECT_EQ(*code, 0);
  }

  xdriver::PrivateXServer server_;
  xdriver::XSession x_{server_.DisplayName()};
  xdriver::ChildProcess program_{
      ProgramUnderTest(), {}, xdriver::EnvironmentFor(server_.DisplayName())};
  xdriver::WindowId window_;
  FrameFollower follower_{x_, window_, kDesktop};
};

TEST_F(EndToEnd, WindowStandsAtItsPlaceWithItsTitleIconAndAnUntouchedPaintArea) {
  // Without a window manager there is no frame, so the client area starts where the frame would.
  const xdriver::Geometry geometry = x_.GeometryOf(window_);
  EXPECT_EQ(geometry.x, kLeft);
  EXPECT_EQ(geometry.y, kTop);
  EXPECT_EQ(geometry.width, kClientWidth);
  EXPECT_EQ(geometry.height, kClientHeight);
  const xdriver::Titles titles = x_.TitlesOf(window_);
  EXPECT_EQ(titles.netWmName, kTitle);
  EXPECT_EQ(titles.wmName, kTitle);
  // A launcher or task bar ties the window to the desktop entry that names its class.
  const std::string startupWMClass = DesktopEntryKey("StartupWMClass");
  EXPECT_EQ(x_.ClassOf(window_), (xdriver::WindowClass{"fourbars", startupWMClass}));
  std::vector<std::pair<int, int>> iconSizes = x_.IconSizesOf(window_);
  std::sort(iconSizes.rbegin(), iconSizes.rend());
  EXPECT_EQ(iconSizes, (std::vector<std::pair<int, int>>{
                           {256, 256}, {128, 128}, {64, 64}, {48, 48}, {32, 32}, {16, 16}}))
      << "the window's icon should hold every image of MAINICON";

  ASSERT_NO_FATAL_FAILURE(WaitUntilPainted());
  // Everywhere but on the button the window shows its own background, the desktop colour.
  const WindowPicture picture = LookAt(x_.Grab(window_), kDesktop);
  EXPECT_EQ(picture.stray, std::nullopt) << "a pixel off the button is not the desktop colour";
  EXPECT_GT(picture.buttonPixels, 0) << "the button is not drawn";

  // Nothing moves by itself.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(Untouched(PaintArea()));
  CloseAndExpectExitCodeZero();
}

TEST_F(EndToEnd, PressRunsOneFullCycleFrameByFrameThenCloseEndsWithExitCodeZero) {
  ASSERT_NO_FATAL_FAILURE(WaitUntilPainted());
  x_.Click(window_, kButtonCentreX, kButtonCentreY);

  const std::vector<Reading> frames = FramesAfterPress();
  constexpr std::size_t kContracted = 15;     // blue, 15: shown for the whole first pause
  constexpr std::size_t kExpanded = 16 + 35;  // amber, -20: shown for the whole second pause
  constexpr std::size_t kRecontracted = kExpanded + 1 + 35;  // teal, 15: the third pause
  constexpr std::size_t kNextPause = kRecontracted + 1;      // amber, 15: the cycle is complete
  ASSERT_EQ(frames[kContracted], (Reading{Fill::Blue, 15}));
  ASSERT_EQ(frames[kExpanded], (Reading{Fill::Amber, -20}));
  ASSERT_EQ(frames[kRecontracted], (Reading{Fill::Teal, 15}));
  ASSERT_EQ(frames[kNextPause], (Reading{Fill::Amber, 15}));

  ASSERT_NO_FATAL_FAILURE(FollowUntil(kNextPause, milliseconds(12000)));
  EXPECT_TRUE(follower_.WasSeen(kContracted) && follower_.WasSeen(kExpanded) &&
              follower_.WasSeen(kRecontracted))
      << "each of these frames stays for a second, yet one was not seen: " << follower_.Seen();
  std::printf("Frames seen: %s\nPictures caught between two frames: %d\n", follower_.Seen().c_str(),
              follower_.UnexplainedCount());

  // Closed mid-animation, with a moving timer running.
  CloseAndExpectExitCodeZero();
}

struct Key {
  const char* name;
  const char* keysym;
  bool presses;  // the button, which has the focus
};
void PrintTo(const Key& key, std::ostream* out) {
  *out << key.name;
}

class KeyTest : public EndToEnd, public testing::WithParamInterface<Key> {};

TEST_P(KeyTest, PressesTheButtonOrDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(WaitUntilPainted());
  x_.PressKey(GetParam().keysym);
  if (GetParam().presses) {
    ASSERT_NO_FATAL_FAILURE(FollowUntil(15, milliseconds(5000)));
  } else {
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(Untouched(PaintArea()));
    EXPECT_TRUE(x_.Exists(window_)) << "only the window system closes the window";
  }
  CloseAndExpectExitCodeZero();
}

INSTANTIATE_TEST_SUITE_P(Keyboard, KeyTest,
                         testing::Values(Key{"Space", "space", true}, Key{"Enter", "Return", true},
                                         Key{"KeypadEnter", "KP_Enter", true},
                                         Key{"Escape", "Escape", false}),
                         testing_support::CaseName());

}  // namespace
