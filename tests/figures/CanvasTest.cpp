// The canvas's rectangle rule on a 400 x 400 image: which pixels a rectangle covers, border and
// interior, clipping at every edge and at the ends of the 32-bit range, and the damage it reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/Canvas.h"
#include "tests/figures/PrintRect.h"
#include "tests/platform/CaseName.h"

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kSize = 400;
constexpr TGraphicsColor kUntouched = 0x00563412;
constexpr TGraphicsColor kFill = 0x00FF8040;

struct RuleCase {
  const char* name;
  TRect rect;
  std::optional<TRect> visible;  // the part inside the image, as the damage list holds it
};

void PrintTo(const RuleCase& c, std::ostream* out) {
  *out << c.name;
}

class RectangleRule : public testing::TestWithParam<RuleCase> {};

// What the rule says of one pixel, in 64 bits so that the ends of the range need no care.
Pixel ExpectedPixel(const TRect& r, std::int32_t x, std::int32_t y) {
  const std::int64_t x1 = r.Left, y1 = r.Top, x2 = r.Right, y2 = r.Bottom;
  if (x < x1 || x >= x2 || y < y1 || y >= y2) return PixelOf(kUntouched);
  const bool border = x == x1 || x == x2 - 1 || y == y1 || y == y2 - 1;
  return PixelOf(border ? clBlack : kFill);
}

TEST_P(RectangleRule, CoversItsColumnsAndRowsAndNothingElse) {
  const RuleCase& c = GetParam();
  TControlCanvas canvas([](int) { return clWhite; });
  canvas.Resize(kSize, kSize);
  canvas.Clear(kUntouched);
  canvas.ClearDamage();
  canvas.Brush.Color = kFill;

  canvas.Rectangle(c.rect.Left, c.rect.Top, c.rect.Right, c.rect.Bottom);

  int wrong = 0;
  for (std::int32_t y = 0; y < kSize; ++y) {
    for (std::int32_t x = 0; x < kSize; ++x) {
      if (canvas.Image().At(x, y) != ExpectedPixel(c.rect, x, y) && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  if (c.visible) {
    ASSERT_EQ(canvas.Damage().size(), 1u);
    EXPECT_EQ(canvas.Damage()[0], *c.visible);
  } else {
    EXPECT_TRUE(canvas.Damage().empty());
  }
}

// The rule for rectangles that are empty or reversed: X2 <= X1 or Y2 <= Y1 covers no pixel, so
// nothing is drawn, whichever way round the corners are given.
INSTANTIATE_TEST_SUITE_P(
    Canvas, RectangleRule,
    testing::Values(
        RuleCase{"Inside", {10, 20, 16, 40}, TRect{10, 20, 16, 40}},
        RuleCase{"ThreeByThreeHasOneInteriorPixel", {50, 50, 53, 53}, TRect{50, 50, 53, 53}},
        RuleCase{"TwoByTwoIsAllBorder", {50, 50, 52, 52}, TRect{50, 50, 52, 52}},
        RuleCase{"OnePixel", {7, 9, 8, 10}, TRect{7, 9, 8, 10}},
        RuleCase{"OnePixelWide", {50, 50, 51, 60}, TRect{50, 50, 51, 60}},
        RuleCase{"OnePixelHigh", {50, 50, 60, 51}, TRect{50, 50, 60, 51}},
        RuleCase{"WholeImage", {0, 0, 400, 400}, TRect{0, 0, 400, 400}},
        RuleCase{"ClippedLeft", {-3, 10, 5, 20}, TRect{0, 10, 5, 20}},
        RuleCase{"ClippedTop", {10, -3, 20, 5}, TRect{10, 0, 20, 5}},
        RuleCase{"ClippedRight", {395, 10, 405, 20}, TRect{395, 10, 400, 20}},
        RuleCase{"ClippedBottom", {10, 395, 20, 405}, TRect{10, 395, 20, 400}},
        RuleCase{"OnlyRightBorderInColumnZero", {-5, 10, 1, 20}, TRect{0, 10, 1, 20}},
        RuleCase{"OnlyLeftBorderInLastColumn", {399, 10, 405, 20}, TRect{399, 10, 400, 20}},
        RuleCase{"OnlyBottomBorderInRowZero", {123, -5, 143, 1}, TRect{123, 0, 143, 1}},
        RuleCase{"OnlyTopBorderInLastRow", {10, 399, 20, 420}, TRect{10, 399, 20, 400}},
        RuleCase{"LargerThanTheImageShowsNoBorder", {-1, -1, 401, 401}, TRect{0, 0, 400, 400}},
        RuleCase{"LeftOfTheImage", {-10, 10, 0, 20}, std::nullopt},
        RuleCase{"AboveTheImage", {10, -10, 20, 0}, std::nullopt},
        RuleCase{"RightOfTheImage", {400, 10, 410, 20}, std::nullopt},
        RuleCase{"BelowTheImage", {10, 400, 20, 410}, std::nullopt},
        RuleCase{"DiagonallyOutside", {-20, 410, -10, 420}, std::nullopt},
        RuleCase{"ZeroWidth", {30, 30, 30, 40}, std::nullopt},
        RuleCase{"ZeroHeight", {30, 30, 40, 30}, std::nullopt},
        RuleCase{"ReversedColumns", {40, 30, 30, 40}, std::nullopt},
        RuleCase{"ReversedRows", {30, 40, 40, 30}, std::nullopt},
        RuleCase{"ReversedBoth", {40, 40, 30, 30}, std::nullopt},
        RuleCase{"WholeRange", {kMin, kMin, kMax, kMax}, TRect{0, 0, 400, 400}},
        RuleCase{"FromMinToInside", {kMin, kMin, 5, 7}, TRect{0, 0, 5, 7}},
        RuleCase{"FromInsideToMax", {395, 393, kMax, kMax}, TRect{395, 393, 400, 400}},
        RuleCase{"LastPixelsOfTheRange", {kMax - 1, kMax - 1, kMax, kMax}, std::nullopt},
        RuleCase{"FirstPixelsOfTheRange", {kMin, kMin, kMin + 1, kMin + 1}, std::nullopt},
        RuleCase{"ReversedAcrossTheRange", {kMax, kMax, kMin, kMin}, std::nullopt},
        RuleCase{"MinToZeroIsLeftOfTheImage", {kMin, 10, 0, 20}, std::nullopt},
        RuleCase{"MaxWideOnTheLastRow", {kMin, 399, kMax, kMax}, TRect{0, 399, 400, 400}}),
    testing_support::CaseName{});

// Brush colours reach the image exactly, system colours through the window system's lookup, and
// the pen stays black whatever the brush.
TEST(Canvas, BrushColoursAreConvertedExactlyAndSystemColoursLookedUp) {
  struct ColourCase {
    TGraphicsColor brush;
    Pixel pixel;
  };
  const ColourCase table[] = {
      {clBlue, 0xFF0000FFu},
      {RGBToColor(200, 160, 0), 0xFFC8A000u},
      {RGBToColor(0, 160, 200), 0xFF00A0C8u},
      {clBackground, 0xFF3A6EA5u},
  };
  std::vector<int> asked;
  TControlCanvas canvas([&asked](int index) {
    asked.push_back(index);
    return RGBToColor(58, 110, 165);
  });
  canvas.Resize(kSize, kSize);
  for (const ColourCase& c : table) {
    SCOPED_TRACE(c.pixel);
    asked.clear();
    canvas.Brush.Color = c.brush;
    canvas.Rectangle(10, 10, 20, 20);
    EXPECT_EQ(canvas.Image().At(15, 15), c.pixel);
    EXPECT_EQ(canvas.Image().At(10, 10), 0xFF000000u);
    EXPECT_EQ(canvas.Image().At(19, 15), 0xFF000000u);
    if (c.brush == clBackground) {
      EXPECT_FALSE(asked.empty());
      for (const int index : asked) EXPECT_EQ(index, 1);
    } else {
      EXPECT_TRUE(asked.empty());
    }
  }
}

TEST(LentStorage, OfAnyOtherSizeThanTheImagesIsRefused) {
  std::vector<Pixel> memory(10 * 10 + 1);
  EXPECT_THROW(Bitmap(10, 10, std::span<Pixel>(memory)), std::invalid_argument);
  EXPECT_THROW(Bitmap(10, 10, std::span<Pixel>(memory).first(99)), std::invalid_argument);
  EXPECT_NO_THROW(Bitmap(10, 10, std::span<Pixel>(memory).first(100)));
}

}  // namespace
