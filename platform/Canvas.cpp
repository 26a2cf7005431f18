#include "platform/Canvas.h"

#include <algorithm>

TControlCanvas::TControlCanvas(SystemColorLookup systemColor)
    : image_(0, 0, PixelOf(clBlack)), systemColor_(std::move(systemColor)) {}

void TControlCanvas::Resize(std::int32_t width, std::int32_t height) {
  image_ = Bitmap(width, height, PixelOf(clBlack));
  damage_.clear();
}

Pixel TControlCanvas::Resolve(TGraphicsColor color) const {
  return PixelOf(IsSystemColor(color) ? systemColor_(SystemColorIndex(color)) : color);
}

void TControlCanvas::Rectangle(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
  const std::int32_t left = std::max(X1, 0);
  const std::int32_t top = std::max(Y1, 0);
  const std::int32_t right = std::min(X2, image_.Width());
  const std::int32_t bottom = std::min(Y2, image_.Height());
  if (left >= right || top >= bottom) return;

  // From here X2 > left >= 0 and Y2 > top >= 0, so X2 - 1 and Y2 - 1 cannot overflow.
  const Pixel pen = Resolve(Pen.Color);
  const Pixel brush = Resolve(Brush.Color);
  const bool leftBorderShows = X1 == left;
  const bool rightBorderShows = X2 == right;
  for (std::int32_t y = top; y < bottom; ++y) {
    Pixel* row = image_.Row(y);
    if (y == Y1 || y == Y2 - 1) {
      std::fill(row + left, row + right, pen);
      continue;
    }
    std::fill(row + left, row + right, brush);
    if (leftBorderShows) row[left] = pen;
    if (rightBorderShows) row[right - 1] = pen;
  }
  damage_.push_back({left, top, right, bottom});
}

void TControlCanvas::Clear(TGraphicsColor color) {
  const Pixel pixel = Resolve(color);
  for (std::int32_t y = 0; y < image_.Height(); ++y) {
    std::fill(image_.Row(y), image_.Row(y) + image_.Width(), pixel);
  }
  damage_.assign(1, {0, 0, image_.Width(), image_.Height()});
}
