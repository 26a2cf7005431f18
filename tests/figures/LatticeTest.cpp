// The rectangles of one frame as the canvas receives them: how many, in which order, where, and
// what the row counter holds afterwards, for ordinary and extreme shifts.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "animation/Figures.h"
#include "tests/figures/PrintRect.h"

namespace {

// A canvas that only remembers what it was asked to draw.
struct Recording {
  std::vector<TRect> rects;
  void Rectangle(const TRect& rect) { rects.push_back(rect); }
};

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Signed 32-bit arithmetic that wraps, done on unsigned values so that it is well defined here
// without relying on the code under test.
std::int32_t Add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t Sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// One frame written out bar by bar, straight from the drawing rules: x = 100 i + d, y = 100 j + d
// with d = 0 for the primary lattice and 50 for the staggered one.
std::vector<TRect> ExpectedFrame(std::int32_t s) {
  std::vector<TRect> frame;
  const auto figure = [&](std::int32_t x, std::int32_t y) {
    frame.push_back({Add(x, Add(s, 8)), y - 170, Add(x, Add(s, 14)), y - 150});
    frame.push_back({x + 23, Add(y, Sub(s, 185)), x + 43, Add(y, Sub(s, 179))});
    frame.push_back({Sub(x, Sub(s, 53)), y - 170, Sub(x, Sub(s, 59)), y - 150});
    frame.push_back({x + 23, Sub(y, Add(s, 141)), x + 43, Sub(y, Add(s, 135))});
  };
  for (std::int32_t i = 0; i <= 20; ++i) {
    for (std::int32_t j = 0; j <= 20; ++j) figure(100 * i, 100 * j);
  }
  for (std::int32_t i = 0; i <= 3; ++i) {
    for (std::int32_t j = 1; j <= 20; ++j) figure(100 * i + 50, 100 * j + 50);
  }
  return frame;
}

TEST(Lattices, WorkedPositionsOfThePrimaryFigureAtColumnOneRowTwo) {
  struct Worked {
    std::int32_t s;
    TRect r1, r2, r3, r4;
  };
  const Worked table[] = {
      {15, {123, 30, 129, 50}, {123, 30, 143, 36}, {138, 30, 144, 50}, {123, 44, 143, 50}},
      {0, {108, 30, 114, 50}, {123, 15, 143, 21}, {153, 30, 159, 50}, {123, 59, 143, 65}},
      {-20, {88, 30, 94, 50}, {123, -5, 143, 1}, {173, 30, 179, 50}, {123, 79, 143, 85}},
  };
  // Column 1 comes after the 21 figures of column 0; row 2 is the third of its column.
  constexpr std::size_t first = (21 * 1 + 2) * 4;
  for (const Worked& worked : table) {
    SCOPED_TRACE(worked.s);
    Recording canvas;
    std::int32_t row = 0;
    DrawLattices(canvas, worked.s, row);
    ASSERT_GE(canvas.rects.size(), first + 4);
    EXPECT_EQ(canvas.rects[first + 0], worked.r1);
    EXPECT_EQ(canvas.rects[first + 1], worked.r2);
    EXPECT_EQ(canvas.rects[first + 2], worked.r3);
    EXPECT_EQ(canvas.rects[first + 3], worked.r4);
  }
}

// The whole call sequence, from the ordinary range to the ends of the 32-bit range, where the
// coordinates wrap around instead of overflowing (the sanitizer build checks the latter).
TEST(Lattices, EveryFrameIsThe2084BarsInLatticeColumnRowAndBarOrder) {
  const std::int32_t shifts[] = {-20, -1, 0, 1, 15, kMin, Add(kMin, 1), kMax, Sub(kMax, 1)};
  for (const std::int32_t s : shifts) {
    SCOPED_TRACE(s);
    Recording canvas;
    std::int32_t row = -7;
    DrawLattices(canvas, s, row);
    const std::vector<TRect> expected = ExpectedFrame(s);
    ASSERT_EQ(expected.size(), 2084u);
    EXPECT_EQ(canvas.rects.size(), 2084u);
    EXPECT_EQ(canvas.rects, expected);
    EXPECT_EQ(row, 20);
  }
}

TEST(Lattices, ExtremeShiftsWrapAroundTheCoordinates) {
  // R1 of the primary figure (0, 0) and R3 of the staggered figure (3, 20), by hand.
  struct Wrap {
    std::int32_t s;
    TRect firstR1;
    TRect lastR3;
  };
  const Wrap table[] = {
      {kMax, {kMin + 7, -170, kMin + 13, -150}, {kMin + 404, 1880, kMin + 410, 1900}},
      {kMin, {kMin + 8, -170, kMin + 14, -150}, {kMin + 403, 1880, kMin + 409, 1900}},
  };
  for (const Wrap& wrap : table) {
    SCOPED_TRACE(wrap.s);
    Recording canvas;
    std::int32_t row = 0;
    DrawLattices(canvas, wrap.s, row);
    ASSERT_EQ(canvas.rects.size(), 2084u);
    EXPECT_EQ(canvas.rects.front(), wrap.firstR1);
    EXPECT_EQ(canvas.rects[2084 - 2], wrap.lastR3);
  }
}

}  // namespace
