#pragma once

#include <array>
#include <cstdint>

#include "animation/Arithmetic.h"
#include "platform/Canvas.h"

// A figure is four bars about a reference point (ox, oy): a left and a right vertical bar of
// 6 x 20 pixels and a top and a bottom horizontal bar of 20 x 6. A positive shift pulls every bar
// towards the figure's centre by that many pixels; at 15 they close into a ring.
constexpr std::array<TRect, 4> FigureBars(std::int32_t ox, std::int32_t oy, std::int32_t shift) {
  const std::int64_t s = shift;
  return {{
      {Wrapped(ox + s + 8), oy - 170, Wrapped(ox + s + 14), oy - 150},    // R1, left bar
      {ox + 23, Wrapped(oy + s - 185), ox + 43, Wrapped(oy + s - 179)},    // R2, top bar
      {Wrapped(ox - s + 53), oy - 170, Wrapped(ox - s + 59), oy - 150},    // R3, right bar
      {ox + 23, Wrapped(oy - s - 141), ox + 43, Wrapped(oy - s - 135)},    // R4, bottom bar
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
// caller's, and holds the last row afterwards.
template <class Canvas>
void DrawLattices(Canvas& canvas, std::int32_t shift, std::int32_t& row) {
  for (const Lattice& lattice : {kPrimaryLattice, kStaggeredLattice}) {
    for (std::int32_t column = lattice.firstColumn; column <= lattice.lastColumn; ++column) {
      for (row = lattice.firstRow; row <= lattice.lastRow; ++row) {
        const std::int32_t ox = kLatticePitch * column + lattice.offset;
        const std::int32_t oy = kLatticePitch * row + lattice.offset;
        for (const TRect& bar : FigureBars(ox, oy, shift)) canvas.Rectangle(bar);
      }
    }
  }
}
