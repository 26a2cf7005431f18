// Whole frames on the 400 x 400 paint area, pixel by pixel: one frame alone, and what a frame
// leaves of the one before it as the figures move, change colour or jump.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "animation/Figures.h"
#include "platform/Canvas.h"

namespace {

constexpr std::int32_t kSize = 400;
constexpr TGraphicsColor kUntouched = 0x00563412;
constexpr TGraphicsColor kBlue = 0x00FF0000;
constexpr TGraphicsColor kAmber = 0x0000A0C8;
constexpr TGraphicsColor kTeal = 0x00C8A000;
const Pixel kBlack = PixelOf(clBlack);

struct Frame {
  std::int32_t shift;
  TGraphicsColor brush;
};

// The paint area after the given frames, drawn in order over an untouched image.
TControlCanvas Painted(const std::vector<Frame>& frames, TGraphicsColor untouched = kUntouched) {
  TControlCanvas canvas([](int) { return clWhite; });
  canvas.Resize(kSize, kSize);
  canvas.Clear(untouched);
  canvas.ClearDamage();
  std::int32_t row = 0;
  for (const Frame& frame : frames) {
    canvas.Brush.Color = frame.brush;
    DrawLattices(canvas, frame.shift, row);
  }
  return canvas;
}

// The pixels that a frame paints, whatever it paints them with.
std::vector<bool> Covered(std::int32_t shift) {
  constexpr TGraphicsColor kMarker = 0x00010203;
  const TControlCanvas canvas = Painted({{shift, kBlue}}, kMarker);
  std::vector<bool> covered;
  for (std::int32_t y = 0; y < kSize; ++y) {
    for (std::int32_t x = 0; x < kSize; ++x) {
      covered.push_back(canvas.Image().At(x, y) != PixelOf(kMarker));
    }
  }
  return covered;
}

// An expected picture of part of the image, built up from blocks painted in order.
struct Block {
  std::int32_t x1, y1, x2, y2;  // inclusive
  Pixel pixel;
};

int CountMismatches(const Bitmap& image, const std::vector<Block>& blocks) {
  const Block& area = blocks.front();
  int wrong = 0;
  for (std::int32_t y = area.y1; y <= area.y2; ++y) {
    for (std::int32_t x = area.x1; x <= area.x2; ++x) {
      Pixel expected = 0;
      for (const Block& b : blocks) {
        if (x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2) expected = b.pixel;
      }
      if (image.At(x, y) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << image.At(x, y)
                      << ", not " << expected;
      }
    }
  }
  return wrong;
}

TEST(Frame, ClosedFigureIsARingAroundAnUntouchedHole) {
  const TControlCanvas canvas = Painted({{15, kAmber}});
  const Pixel untouched = PixelOf(kUntouched);
  const Pixel fill = PixelOf(kAmber);
  // The primary figure at column 1, row 2, with a margin of one pixel that no bar reaches.
  EXPECT_EQ(CountMismatches(canvas.Image(), {{122, 29, 144, 50, untouched},
                                             {123, 30, 143, 49, kBlack},
                                             {129, 36, 137, 43, untouched},
                                             {124, 31, 137, 34, fill},
                                             {139, 31, 142, 43, fill},
                                             {124, 36, 127, 43, fill},
                                             {124, 45, 141, 48, fill}}),
            0);
  EXPECT_EQ(canvas.Image().At(143, 47), kBlack);  // beside R4: R3's right border
}

TEST(Frame, TopBarCutByTheEdgeShowsOnlyItsBottomBorder) {
  const TControlCanvas canvas = Painted({{-20, kTeal}});
  EXPECT_EQ(CountMismatches(canvas.Image(),
                            {{122, 0, 143, 6, PixelOf(kUntouched)}, {123, 0, 142, 0, kBlack}}),
            0);
}

TEST(Frame, EveryFrameOfTheAnimationTouchesOnlyAFewBarsAndDamagesWhatItTouches) {
  for (std::int32_t s = -20; s <= 15; ++s) {
    SCOPED_TRACE(s);
    const TControlCanvas canvas = Painted({{s, kBlue}});
    EXPECT_GE(canvas.Damage().size(), 124u);
    EXPECT_LE(canvas.Damage().size(), 132u);
    const std::vector<bool> covered = Covered(s);
    std::vector<bool> damaged(covered.size());
    for (const TRect& r : canvas.Damage()) {
      ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= kSize && r.Bottom <= kSize);
      for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
        for (std::int32_t x = r.Left; x < r.Right; ++x) damaged[y * kSize + x] = true;
      }
    }
    EXPECT_EQ(damaged, covered);
  }
}

// A step of one pixel leaves only black behind: the border line on the side a bar moves away
// from. Checked for every step of the animation, in both directions and with a new colour.
TEST(Frame, AStepOfOneLeavesOnlyBlackUncovered) {
  for (std::int32_t s = -20; s <= 15; ++s) {
    for (const std::int32_t next : {s - 1, s + 1}) {
      if (next < -20 || next > 15) continue;
      SCOPED_TRACE(testing::Message() << s << " then " << next);
      const TControlCanvas canvas = Painted({{s, kAmber}, {next, kTeal}});
      const TControlCanvas alone = Painted({{next, kTeal}});
      const std::vector<bool> covered = Covered(next);
      int left = 0;
      int wrong = 0;
      for (std::int32_t y = 0; y < kSize; ++y) {
        for (std::int32_t x = 0; x < kSize; ++x) {
          const Pixel pixel = canvas.Image().At(x, y);
          if (covered[y * kSize + x]) {
            wrong += pixel != alone.Image().At(x, y);
          } else if (pixel != PixelOf(kUntouched)) {
            ++left;
            wrong += pixel != kBlack;
          }
        }
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_GT(left, 0);
    }
  }
}

TEST(Frame, ANewColourAtTheSameShiftLeavesNothingOfTheOld) {
  for (const std::int32_t s : {15, -20, 0}) {
    SCOPED_TRACE(s);
    const TControlCanvas canvas = Painted({{s, kBlue}, {s, kAmber}});
    const TControlCanvas alone = Painted({{s, kAmber}});
    int wrong = 0;
    int oldFill = 0;
    for (std::int32_t y = 0; y < kSize; ++y) {
      for (std::int32_t x = 0; x < kSize; ++x) {
        wrong += canvas.Image().At(x, y) != alone.Image().At(x, y);
        oldFill += canvas.Image().At(x, y) == PixelOf(kBlue);
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(oldFill, 0);
  }
}

// A press sets the shift back to 0 wherever the animation was: the earlier bars, fill and all,
// stay wherever the new frame does not reach.
TEST(Frame, AJumpLeavesTheEarlierFrameWhereTheNewOneDoesNotReach) {
  const Frame before[] = {{15, kAmber}, {-20, kTeal}, {7, kTeal}, {-9, kAmber}};
  for (const Frame& earlier : before) {
    SCOPED_TRACE(earlier.shift);
    const TControlCanvas canvas = Painted({earlier, {0, kBlue}});
    const TControlCanvas first = Painted({earlier});
    const TControlCanvas second = Painted({{0, kBlue}});
    const std::vector<bool> covered = Covered(0);
    int wrong = 0;
    int oldFill = 0;
    for (std::int32_t y = 0; y < kSize; ++y) {
      for (std::int32_t x = 0; x < kSize; ++x) {
        const Pixel pixel = canvas.Image().At(x, y);
        const Bitmap& expected = covered[y * kSize + x] ? second.Image() : first.Image();
        wrong += pixel != expected.At(x, y);
        oldFill += pixel == PixelOf(earlier.brush);
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(oldFill, 0);
  }
}

}  // namespace
