// Runs the real program on a private Xvfb server and watches it from outside, through the X
// server only: the window's place and title, the paint area's pixels frame by frame, a press of
// the button by XTest, and the exit code after WM_DELETE_WINDOW.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/xdriver/FourbarsWindow.h"
#include "app/xdriver/XDriver.h"
#include "tests/platform/CaseName.h"

namespace {

using namespace fourbars_window;

// The program built beside these tests, or another copy of it named by FOURBARS_PROGRAM, such as
// one installed from the package.
std::string ProgramUnderTest() {
  const char* other = std::getenv("FOURBARS_PROGRAM");
  return other != nullptr && *other != '\0' ? other : FOURBARS_PROGRAM;
}
using xdriver::Clock;
using xdriver::Image;
using xdriver::milliseconds;

// What the paint area must show after a given sequence of frames, rendered here from the bar
// geometry on its own, without the program's code: each bar a rectangle with a one-pixel black
// border and an interior in the fill, columns X1 ... X2-1 and rows Y1 ... Y2-1, clipped to the
// area, each frame painted over the last.
class PaintAreaModel {
 public:
  const Image& Pixels() const { return image_; }

  void Frame(int s, std::uint32_t fill) {
    for (int i = 0; i <= 20; ++i) {
      for (int j = 0; j <= 20; ++j) Figure(100 * i, 100 * j, s, fill);
    }
    for (int i = 0; i <= 3; ++i) {
      for (int j = 1; j <= 20; ++j) Figure(100 * i + 50, 100 * j + 50, s, fill);
    }
  }

 private:
  void Figure(int ox, int oy, int s, std::uint32_t fill) {
    Bar(ox + s + 8, oy - 170, ox + s + 14, oy - 150, fill);
    Bar(ox + 23, oy + s - 185, ox + 43, oy + s - 179, fill);
    Bar(ox - s + 53, oy - 170, ox - s + 59, oy - 150, fill);
    Bar(ox + 23, oy - s - 141, ox + 43, oy - s - 135, fill);
  }

  void Bar(int x1, int y1, int x2, int y2, std::uint32_t fill) {
    for (int y = std::max(y1, 0); y < std::min(y2, kPaintSize); ++y) {
      for (int x = std::max(x1, 0); x < std::min(x2, kPaintSize); ++x) {
        const bool border = x == x1 || x == x2 - 1 || y == y1 || y == y2 - 1;
        image_.pixels[static_cast<std::size_t>(y) * kPaintSize + static_cast<std::size_t>(x)] =
            border ? kBlack : fill;
      }
    }
  }

  Image image_{
      kPaintSize, kPaintSize,
      std::vector<std::uint32_t>(static_cast<std::size_t>(kPaintSize) * kPaintSize, kDesktop)};
};

std::string Describe(const Image& seen, const Image& expected) {
  std::ostringstream text;
  int differing = 0;
  for (int y = 0; y < seen.height; ++y) {
    for (int x = 0; x < seen.width; ++x) {
      if (seen.At(x, y) == expected.At(x, y)) continue;
      if (++differing <= 5) {
        char line[96];
        std::snprintf(line, sizeof line, "  (%d, %d): seen %06X, expected %06X\n", x, y,
                      seen.At(x, y), expected.At(x, y));
        text << line;
      }
    }
  }
  return std::to_string(differing) + " pixels differ, among them:\n" + text.str();
}

class EndToEnd : public testing::Test {
 protected:
  EndToEnd() : window_(x_.WaitForWindow(kTitle, milliseconds(15000))) {}

  Image PaintArea() { return x_.Grab(window_, kPaintLeft, kPaintTop, kPaintSize, kPaintSize); }

  // The window is mapped before the program has painted it; its first paint follows shortly.
  // The paint area is a window of its own, so it and the window around it are painted each in
  // its own time: both must show the desktop colour.
  void WaitUntilPainted() {
    const auto deadline = Clock::now() + milliseconds(5000);
    const auto painted = [&](const Image& area) {
      return Untouched(area) && x_.Grab(window_).At(0, 0) == kDesktop;
    };
    Image area = PaintArea();
    while (!painted(area) && Clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(10));
      area = PaintArea();
    }
    ASSERT_TRUE(Untouched(area)) << "the paint area does not show the desktop colour "
                                 << "RGB(58, 110, 165) all over; top-left pixel " << std::hex
                                 << area.At(0, 0) << ", centre " << area.At(200, 200);
  }

  // Reads the paint area back every few milliseconds and matches each picture, pixel for pixel,
  // with the model of the first frame at or after the last one matched whose fill and shift the
  // picture shows. Frames that come and go between two readings are skipped: that is all the
  // timing assumed. A picture that matches no such frame may be one caught while the program was
  // putting a frame on the screen, which the next reading corrects; it fails when it stays for
  // 100 ms or when such pictures come more often than a slow machine could explain.
  void FollowUntil(std::size_t last, milliseconds timeout) {
    constexpr int kMostUnexplained = 20;
    constexpr milliseconds kLongestUnexplained{100};
    const std::vector<Reading> frames = FramesAfterPress();
    PaintAreaModel model;
    std::size_t drawn = 0;  // frames drawn into the model
    std::size_t step = 0;
    std::optional<Image> unexplained;
    Clock::time_point unexplainedSince;
    const auto deadline = Clock::now() + timeout;
    while (step < last) {
      ASSERT_LT(Clock::now(), deadline) << "the animation got only to frame " << Name(frames, step)
                                        << " of " << Name(frames, last) << "; seen: " << Seen();
      const Image area = PaintArea();
      const std::optional<Reading> reading = ReadFrame(area);
      const std::optional<std::size_t> match = StepOf(frames, step, reading);
      if (match) {
        if (*match < drawn) {  // only after a picture caught between two frames read too far
          model = PaintAreaModel();
          drawn = 0;
        }
        for (; drawn < *match; ++drawn) {
          model.Frame(frames[drawn + 1].shift, PixelOf(frames[drawn + 1].fill));
        }
        if (area == model.Pixels()) {
          if (seen_.empty() || seen_.back() != *match) seen_.push_back(*match);
          step = *match;
          unexplained.reset();
          std::this_thread::sleep_for(milliseconds(3));
          continue;
        }
      }
      if (unexplained != area) {
        unexplained = area;
        unexplainedSince = Clock::now();
        ++unexplainedCount_;
      }
      if (unexplainedCount_ > kMostUnexplained ||
          Clock::now() - unexplainedSince >= kLongestUnexplained) {
        const std::string shows = reading ? Name(*reading) : "no fill colour, " + ReadingRow(area);
        FAIL() << "after frame " << Name(frames, step)
               << " the paint area shows a picture that is no later frame (reading: " << shows
               << "; " << unexplainedCount_ << " such pictures so far); "
               << (match ? "against frame " + Name(frames, *match) + ", " +
                               Describe(area, model.Pixels())
                         : "that reading is no frame that comes next")
               << "\nseen: " << Seen();
      }
      std::this_thread::sleep_for(milliseconds(3));
    }
  }

  // The colours on the stretch of row the reading looks at, left to right.
  static std::string ReadingRow(const Image& area) {
    std::string text = "row " + std::to_string(kReadingRow) + " shows";
    std::uint32_t last = 0xFFFFFFFF;
    for (int x = kInteriorAtShiftZero + kMostExpanded; x <= kInteriorAtShiftZero + kMostContracted;
         ++x) {
      if (area.At(x, kReadingRow) == last) continue;
      last = area.At(x, kReadingRow);
      char colour[32];
      std::snprintf(colour, sizeof colour, " %06X from x = %d", last, x);
      text += colour;
    }
    return text;
  }

  static std::string Name(const Reading& reading) {
    return std::string(NameOf(reading.fill)) + " " + std::to_string(reading.shift);
  }
  static std::string Name(const std::vector<Reading>& frames, std::size_t step) {
    return std::to_string(step) + " (" + (step == 0 ? "nothing drawn" : Name(frames[step])) + ")";
  }

  std::string Seen() const {
    const std::vector<Reading> frames = FramesAfterPress();
    std::string text;
    for (const std::size_t k : seen_) text += (k == 0 ? "none" : Name(frames[k])) + ", ";
    return text;
  }

  bool WasSeen(std::size_t step) const {
    return std::find(seen_.begin(), seen_.end(), step) != seen_.end();
  }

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
  std::vector<std::size_t> seen_;  // the frames matched, in order
  int unexplainedCount_ = 0;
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
  std::vector<std::pair<int, int>> iconSizes = x_.IconSizesOf(window_);
  std::sort(iconSizes.rbegin(), iconSizes.rend());
  EXPECT_EQ(iconSizes, (std::vector<std::pair<int, int>>{
                           {256, 256}, {128, 128}, {64, 64}, {48, 48}, {32, 32}, {16, 16}}))
      << "the window's icon should hold every image of MAINICON";

  ASSERT_NO_FATAL_FAILURE(WaitUntilPainted());
  // Everywhere but on the button the window shows its own background, the desktop colour.
  const Image window = x_.Grab(window_);
  int buttonPixels = 0;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const bool onButton = x >= kButtonLeft && x < kButtonLeft + kButtonWidth && y >= kButtonTop &&
                            y < kButtonTop + kButtonHeight;
      if (onButton) {
        buttonPixels += window.At(x, y) != kDesktop;
      } else {
        ASSERT_EQ(window.At(x, y), kDesktop) << "at (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_GT(buttonPixels, 0) << "the button is not drawn";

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
  EXPECT_TRUE(WasSeen(kContracted) && WasSeen(kExpanded) && WasSeen(kRecontracted))
      << "each of these frames stays for a second, yet one was not seen: " << Seen();
  std::printf("Frames seen, %zu of %zu: %s\nPictures caught between two frames: %d\n", seen_.size(),
              kNextPause + 1, Seen().c_str(), unexplainedCount_);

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
