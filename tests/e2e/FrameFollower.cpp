#include "tests/e2e/FrameFollower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <thread>

namespace fourbars_window {

namespace {

using xdriver::Clock;
using xdriver::Image;
using xdriver::milliseconds;

// What the paint area must show after a given sequence of frames, rendered here from the bar
// geometry on its own, without the program's code: each bar a rectangle with a one-pixel black
// border and an interior in the fill, columns X1 ... X2-1 and rows Y1 ... Y2-1, clipped to the
// area, each frame painted over the last.
class PaintAreaModel {
 public:
  explicit PaintAreaModel(std::uint32_t background)
      : image_{kPaintSize, kPaintSize,
               std::vector<std::uint32_t>(static_cast<std::size_t>(kPaintSize) * kPaintSize,
                                          background)} {}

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

  Image image_;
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

// The colours on the stretch of row the reading looks at, left to right.
std::string ReadingRow(const Image& area) {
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

std::string Name(const Reading& reading) {
  return std::string(NameOf(reading.fill)) + " " + std::to_string(reading.shift);
}

std::string Name(const std::vector<Reading>& frames, std::size_t step) {
  return std::to_string(step) + " (" + (step == 0 ? "nothing drawn" : Name(frames[step])) + ")";
}

}  // namespace

Image FrameFollower::PaintArea() {
  return x_.Grab(window_, kPaintLeft, kPaintTop, kPaintSize, kPaintSize);
}

// The paint area may be a window of its own, so it and the window around it are painted each in
// its own time: both must show the background.
void FrameFollower::WaitUntilPainted() {
  const auto deadline = Clock::now() + milliseconds(5000);
  const auto painted = [&](const Image& area) {
    return Untouched(area, background_) && x_.Grab(window_).At(0, 0) == background_;
  };
  Image area = PaintArea();
  while (!painted(area) && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
    area = PaintArea();
  }
  ASSERT_TRUE(Untouched(area, background_))
      << "the paint area does not show the window's colour " << std::hex << background_
      << " all over; top-left pixel " << area.At(0, 0) << ", centre " << area.At(200, 200);
}

// Each picture is matched with the model of the first frame at or after the last one matched
// whose fill and shift the picture shows. Frames that come and go between two readings are
// skipped: that is all the timing assumed. A picture that matches no such frame may be one caught
// while the program was putting a frame on the screen, which the next reading corrects; it fails
// when it stays for 100 ms or when such pictures come more often than a slow machine could
// explain.
void FrameFollower::FollowUntil(std::size_t last, milliseconds timeout) {
  constexpr int kMostUnexplained = 20;
  constexpr milliseconds kLongestUnexplained{100};
  const std::vector<Reading> frames = FramesAfterPress();
  PaintAreaModel model(background_);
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
        model = PaintAreaModel(background_);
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
             << " the paint area shows a picture that is no later frame (reading: " << shows << "; "
             << unexplainedCount_ << " such pictures so far); "
             << (match ? "against frame " + Name(frames, *match) + ", " +
                             Describe(area, model.Pixels())
                       : "that reading is no frame that comes next")
             << "\nseen: " << Seen();
    }
    std::this_thread::sleep_for(milliseconds(3));
  }
}

std::string FrameFollower::Seen() const {
  const std::vector<Reading> frames = FramesAfterPress();
  std::string text;
  for (const std::size_t k : seen_) text += (k == 0 ? "none" : Name(frames[k])) + ", ";
  return text;
}

bool FrameFollower::WasSeen(std::size_t step) const {
  return std::find(seen_.begin(), seen_.end(), step) != seen_.end();
}

}  // namespace fourbars_window
