#pragma once

#include <array>
#include <cstdint>

#include "animation/Arithmetic.h"
#include "platform/Canvas.h"

// A figure is four bars about a reference point (ox, oy): a left and a right vertical bar of
// 6 x 20 pixels and a top and a bottom horizontal bar of 20 x 6. A positive shift pulls every bar
// towards the figure's centre by that many pixels; at 15 they close into a ring.
constexpr std::array<TRect, 4> FigureBars(std::int32_t ox, std::int32_t oy, std::int32_t shift) {
  const std::int64_t x = ox;
  const std::int64_t y = oy;
  const std::int64_t s = shift;
  return {{
      {Wrapped(x + s + 8), Wrapped(y - 170), Wrapped(x + s + 14), Wrapped(y - 150)},   // R1, left
      {Wrapped(x + 23), Wrapped(y + s - 185), Wrapped(x + 43), Wrapped(y + s - 179)},  // R2, top
      {Wrapped(x - s + 53), Wrapped(y - 170), Wrapped(x - s + 59), Wrapped(y - 150)},  // R3, right
      {Wrapped(x + 23), Wrapped(y - s - 141), Wrapped(x + 43), Wrapped(y - s - 135)},  // R4, bottom
  }};
}

// Figures on a 100-pixel pitch, with reference points (100 i + offset, 100 j + offset).
struct Lattice {
  std::int32_t firstColumn;
  std::int32_t lastColumn;
  std::int32_t firstRow;
  std::int32_t lastRow;
  std::int32_t offset;
};

inline constexpr std::int32_t kLatticePitch = 100;
inline constexpr Lattice kPrimaryLattice{0, 20, 0, 20, 0};
inline constexpr Lattice kStaggeredLattice{0, 3, 1, 20, 50};

// One frame: every bar of the primary lattice, then of the staggered one, column by column and
// within a column figure by figure. Nothing is culled: the canvas clips. The row counter is the
// caller's and, as a counted loop's variable does, holds the last row afterwards, not one past it.
template <class Canvas>
void DrawLattices(Canvas& canvas, std::int32_t shift, std::int32_t& row) {
  for (const Lattice& lattice : {kPrimaryLattice, kStaggeredLattice}) {
    for (std::int32_t column = lattice.firstColumn; column <= lattice.lastColumn; ++column) {
      for (row = lattice.firstRow;; ++row) {
        const std::int32_t ox = kLatticePitch * column + lattice.offset;
        const std::int32_t oy = kLatticePitch * row + lattice.offset;
        for (const TRect& bar : FigureBars(ox, oy, shift)) canvas.Rectangle(bar);
        if (row == lattice.lastRow) break;
      }
    }
  }
}
