// The real program on a private Xvfb server, put through what a desktop does to a window: another
// window over it, minimising, shrinking; a storm of presses; another client destroying the window
// or killing the program's connection; and the server going away.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/CaseName.h"
#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/WindowOps.h"
#include "tools/xdriver/XDriver.h"

namespace {

using namespace fourbars_window;
using window_ops::WindowOps;
using xdriver::Clock;
using xdriver::Image;
using xdriver::milliseconds;

using xdriver::TempDir;

std::vector<std::string> ProgramEnvironment(const std::string& display, const TempDir& dir) {
  // Qt warns on stderr when the session has no runtime directory; this one is private.
  std::vector<std::string> environment =
      xdriver::Without(xdriver::EnvironmentFor(display), {"XDG_RUNTIME_DIR"});
  environment.push_back("XDG_RUNTIME_DIR=" + dir.Path().string());
  return environment;
}

// Requests made through the window operations and through the session itself share one
// connection and one error handler: a failure is reported by whichever made the request.
TEST(WindowOpsOnTheSession, EachReportTheErrorsOfTheirOwnRequests) {
  xdriver::PrivateXServer server;
  xdriver::XSession x(server.DisplayName());
  WindowOps ops(x);
  constexpr xdriver::WindowId kNoWindow = 0x3FFFFFFF;
  EXPECT_THROW(ops.Unmap(kNoWindow), std::runtime_error);
  EXPECT_THROW(x.GeometryOf(kNoWindow), std::runtime_error);
  EXPECT_THROW(ops.Resize(kNoWindow, 10, 10), std::runtime_error);
}

constexpr int kStormPresses = 400;
constexpr milliseconds kStormGap{5};

class WindowSystem : public testing::Test {
 protected:
  WindowSystem() : window_(x_->WaitForWindow(kTitle, milliseconds(15000))) {}

  Image PaintArea() { return x_->Grab(window_, kPaintLeft, kPaintTop, kPaintSize, kPaintSize); }
  Image Window() { return x_->Grab(window_, 0, 0, kClientWidth, kClientHeight); }
  std::optional<Reading> Frame() { return ReadFrame(PaintArea()); }

  void WaitUntilPainted() {
    const auto deadline = Clock::now() + milliseconds(5000);
    while (!Untouched(PaintArea())) {
      ASSERT_LT(Clock::now(), deadline) << "the paint area never showed the desktop colour";
      std::this_thread::sleep_for(milliseconds(10));
    }
  }

  void Press() { x_->Click(window_, kButtonCentreX, kButtonCentreY); }
  // The first press, and the animation well under way.
  void PressAndWaitUntilMoving() {
    ASSERT_NO_FATAL_FAILURE(WaitUntilPainted());
    Press();
    const auto moving = [](const Reading& r) { return r.shift >= 5; };
    const auto any = [](const Reading&) { return true; };
    ASSERT_TRUE(WaitForFrame(moving, any, milliseconds(5000)));
  }
  // Hundreds of clicks on the button within a few seconds.
  void Storm() {
    for (int i = 0; i < kStormPresses; ++i) {
      Press();
      std::this_thread::sleep_for(kStormGap);
    }
  }

  // Waits for a frame that `wanted` accepts; every frame seen before it must be one that
  // `allowed` accepts.
  std::optional<Reading> WaitForFrame(const std::function<bool(const Reading&)>& wanted,
                                      const std::function<bool(const Reading&)>& allowed,
                                      milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      const std::optional<Reading> frame = Frame();
      if (frame && wanted(*frame)) return frame;
      if (frame && !allowed(*frame)) {
        ADD_FAILURE() << "unexpected frame " << Name(*frame);
        return std::nullopt;
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
    ADD_FAILURE() << "the frame waited for did not come within " << timeout.count() << " ms";
    return std::nullopt;
  }

  // Waits through the contracting after a press, all in blue, for its last frame, at 15.
  bool WaitForContractedInBlue() {
    const auto isBlue = [](const Reading& r) { return r.fill == Fill::Blue; };
    const auto blue15 = [](const Reading& r) { return r == Reading{Fill::Blue, 15}; };
    return WaitForFrame(blue15, isBlue, milliseconds(5000)).has_value();
  }

  static std::string Name(const Reading& reading) {
    return std::string(NameOf(reading.fill)) + " " + std::to_string(reading.shift);
  }

  std::string Stderr() const {
    std::ifstream file(stderr_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  void CloseAndExpectExitCodeZero() {
    x_->Close(window_);
    const std::optional<int> code = program_.WaitForExit(milliseconds(5000));
    ASSERT_TRUE(code.has_value()) << "the program did not end within 5 s of the close";
    EXPECT_EQ(*code, 0) << "stderr: " << Stderr();
  }

  TempDir dir_;
  std::filesystem::path stderr_ = dir_.Path() / "stderr.txt";
  xdriver::PrivateXServer server_;
  std::optional<xdriver::XSession> x_{std::in_place, server_.DisplayName()};
  std::optional<WindowOps> ops_{std::in_place, *x_};
  // Through the shell only to send the program's stderr to a file; exec keeps its exit code.
  xdriver::ChildProcess program_{"/bin/sh",
                                 {"-c", "exec \"$0\" 2>\"$1\"", FOURBARS_PROGRAM, stderr_.string()},
                                 ProgramEnvironment(server_.DisplayName(), dir_)};
  xdriver::WindowId window_;
};

// What is done to the window while the program is stopped, so that it cannot repaint until it is
// let go again.
struct Disturbance {
  const char* name;
  std::function<void(WindowOps&, xdriver::WindowId)> apply;
};

void PrintTo(const Disturbance& disturbance, std::ostream* out) {
  *out << disturbance.name;
}

class PictureTest : public WindowSystem, public testing::WithParamInterface<Disturbance> {};

// Nothing moves for the second after contracting ends: the frame at 15 in blue stays from 450 ms
// to 1450 ms after the press. The picture taken 200 ms into that pause must come back exactly
// after the window system has made the server forget it.
TEST_P(PictureTest, ComesBackPixelForPixel) {
  ASSERT_NO_FATAL_FAILURE(WaitUntilPainted());
  Press();
  ASSERT_TRUE(WaitForContractedInBlue());
  const auto pauseStart = Clock::now();
  std::this_thread::sleep_until(pauseStart + milliseconds(200));
  const Image before = Window();
  ASSERT_EQ(ReadFrame(PaintAreaOf(before)), (Reading{Fill::Blue, 15}));

  ASSERT_EQ(kill(program_.Pid(), SIGSTOP), 0);
  GetParam().apply(*ops_, window_);
  const Image forgotten = Window();
  ASSERT_EQ(kill(program_.Pid(), SIGCONT), 0);
  EXPECT_NE(forgotten, before) << "the server kept the picture by itself, so this shows nothing";

  std::optional<Image> after;
  while (Clock::now() < pauseStart + milliseconds(950)) {
    after = Window();
    if (*after == before) break;
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(after.has_value());
  if (*after != before) {
    int differing = 0;
    for (std::size_t i = 0; i < before.pixels.size(); ++i)
      differing += before.pixels[i] != after->pixels[i];
    const std::optional<Reading> now = ReadFrame(PaintAreaOf(*after));
    FAIL() << differing << " pixels of the window differ from the picture before; it now shows "
           << (now ? Name(*now) : "no frame");
  }
  const xdriver::Geometry geometry = x_->GeometryOf(window_);
  EXPECT_EQ(geometry.width, kClientWidth);
  EXPECT_EQ(geometry.height, kClientHeight);
  CloseAndExpectExitCodeZero();
}

INSTANTIATE_TEST_SUITE_P(
    Window, PictureTest,
    testing::Values(Disturbance{"CoveredAndUncovered",
                                [](WindowOps& ops, xdriver::WindowId window) {
                                  ops.Cover(window, 0xFF00FF);
                                  ops.Uncover();
                                }},
                    // Without a window manager nothing acts on a request to iconify; unmapping and
                    // mapping the window is what one does to minimise and restore it.
                    Disturbance{"MinimisedAndRestored",
                                [](WindowOps& ops, xdriver::WindowId window) {
                                  ops.Unmap(window);
                                  ops.Map(window);
                                }},
                    Disturbance{"ShrunkToNothingAndGrownBack",
                                [](WindowOps& ops, xdriver::WindowId window) {
                                  ops.Resize(window, 1, 1);
                                  ops.Resize(window, kClientWidth, kClientHeight);
                                }}),
    testing_support::CaseName());

// From the first press on, each press comes before Timer1 can get anywhere near 15: the storm
// keeps contracting from 0 in blue, and once it is over the first cycle follows as after a single
// press.
TEST_F(WindowSystem, AfterAStormOfPressesTheFirstCycleRunsInOrder) {
  ASSERT_NO_FATAL_FAILURE(WaitUntilPainted());
  Storm();
  ASSERT_TRUE(WaitForContractedInBlue());

  const std::vector<Reading> frames = FramesAfterPress();
  const std::size_t last = frames.size() - 36;  // amber 15: the cycle is complete
  ASSERT_EQ(frames[last], (Reading{Fill::Amber, 15}));
  std::size_t step = 15;
  std::size_t seen = 1;
  const auto deadline = Clock::now() + milliseconds(10000);
  while (step < last) {
    ASSERT_LT(Clock::now(), deadline) << "the cycle got only to step " << step;
    const std::optional<Reading> frame = Frame();
    const std::optional<std::size_t> at = StepOf(frames, step, frame);
    ASSERT_TRUE(at.has_value()) << "after " << Name(frames[step]) << " came "
                                << (frame ? Name(*frame) : "no frame");
    seen += *at != step;
    step = *at;
    std::this_thread::sleep_for(milliseconds(2));
  }
  std::printf("After %d presses: %zu of the %zu frames of the cycle seen, in order\n",
              kStormPresses, seen, last - 15 + 1);
  CloseAndExpectExitCodeZero();
}

// A storm while the window expands starts Timer1 beside Timer3, and each press sets 0 and blue
// again. With exact ticks the two then alternate, Shift swinging between 0 and one neighbour in
// blue; a wake-up late by more than a period may shift the swing by a step, but no threshold
// comes within reach in the time watched.
TEST_F(WindowSystem, AStormWhileExpandingLeavesBothMovingTimersFlickeringInBlue) {
  ASSERT_NO_FATAL_FAILURE(WaitUntilPainted());
  Press();
  const auto expanding = [](const Reading& r) { return r.fill == Fill::Amber && r.shift <= 5; };
  const auto earlier = [](const Reading& r) { return r.fill != Fill::Teal; };
  ASSERT_TRUE(WaitForFrame(expanding, earlier, milliseconds(5000)));
  Storm();

  int changes = 0;
  int lowest = 0;
  int highest = 0;
  std::optional<Reading> previous;
  const auto end = Clock::now() + milliseconds(1500);
  while (Clock::now() < end) {
    const std::optional<Reading> frame = Frame();
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->fill, Fill::Blue) << Name(*frame);
    ASSERT_GT(frame->shift, kMostExpanded) << Name(*frame);
    ASSERT_LT(frame->shift, kMostContracted) << Name(*frame);
    changes += previous && *previous != *frame;
    lowest = std::min(lowest, frame->shift);
    highest = std::max(highest, frame->shift);
    previous = frame;
    std::this_thread::sleep_for(milliseconds(2));
  }
  std::printf("After %d presses: %d changes of frame in 1.5 s, Shift from %d to %d\n",
              kStormPresses, changes, lowest, highest);
  EXPECT_GT(changes, 10) << "the frames stopped coming";
  CloseAndExpectExitCodeZero();
}

struct ServerEnd {
  const char* name;
  int signal;
};

void PrintTo(const ServerEnd& end, std::ostream* out) {
  *out << end.name;
}

class ServerGoneTest : public WindowSystem, public testing::WithParamInterface<ServerEnd> {};

TEST_P(ServerGoneTest, EndsTheProgramPromptlyWithAnErrorCodeAndOneLine) {
  ASSERT_NO_FATAL_FAILURE(PressAndWaitUntilMoving());
  // This process's own connections would go down with the server too, and Xlib ends a process
  // whose connection breaks.
  ops_.reset();
  x_.reset();
  const std::string display = server_.DisplayName();
  const pid_t server = window_ops::ChildNamed("Xvfb");
  const auto killed = Clock::now();
  ASSERT_EQ(kill(server, GetParam().signal), 0);
  const std::optional<int> code = program_.WaitForExit(milliseconds(5000));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - killed);
  if (GetParam().signal == SIGKILL) {
    // A killed server leaves its socket behind.
    std::error_code ignored;
    std::filesystem::remove("/tmp/.X11-unix/X" + display.substr(1), ignored);
  }
  ASSERT_TRUE(code.has_value()) << "the program still ran 5 s after the server went";
  EXPECT_NE(*code, 0);
  const std::string text = Stderr();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_FALSE(text.starts_with('\n')) << text;
  std::printf("Ended %lld ms after the server, with code %d and: %s",
              static_cast<long long>(took.count()), *code, text.c_str());
}

INSTANTIATE_TEST_SUITE_P(Server, ServerGoneTest,
                         testing::Values(ServerEnd{"Terminated", SIGTERM},
                                         ServerEnd{"Killed", SIGKILL}),
                         testing_support::CaseName());

struct TakenAway {
  const char* name;
  std::function<void(WindowOps&, xdriver::WindowId)> apply;
  const char* says;  // in the one line on standard error
};

void PrintTo(const TakenAway& c, std::ostream* out) {
  *out << c.name;
}

class TakenAwayTest : public WindowSystem, public testing::WithParamInterface<TakenAway> {};

// Mid-animation, another client takes the window away: the program used to tick on without a
// window for ever (destroyed), or blame the server (its connection killed).
TEST_P(TakenAwayTest, EndsTheProgramPromptlyWithCodeOneAndOneLineThatSaysSo) {
  ASSERT_NO_FATAL_FAILURE(PressAndWaitUntilMoving());
  const auto takenAway = Clock::now();
  GetParam().apply(*ops_, window_);
  const std::optional<int> code = program_.WaitForExit(milliseconds(5000));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - takenAway);
  ASSERT_TRUE(code.has_value()) << "the program still ran 5 s after its window was taken away";
  EXPECT_EQ(*code, 1);
  const std::string text = Stderr();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_TRUE(text.starts_with("fourbars: ")) << text;
  EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
  EXPECT_EQ(text.find("die"), std::string::npos) << "the server lives on: " << text;
  std::printf("Ended %lld ms after, with: %s", static_cast<long long>(took.count()), text.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Window, TakenAwayTest,
    testing::Values(TakenAway{"Destroyed", &WindowOps::Destroy,
                              "another X client destroyed the window"},
                    TakenAway{"ItsClientKilled", &WindowOps::KillClientOf,
                              "closed the program's connection (another X client, such as xkill"}),
    testing_support::CaseName());

}  // namespace
