#include "platform/Canvas.h"

#include <algorithm>
#include <stdexcept>

Bitmap::Bitmap(std::int32_t width, std::int32_t height, std::span<Pixel> storage)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(storage.data()) {
  if (storage.size() != Area()) throw std::invalid_argument("Bitmap: storage of the wrong size");
}

bool Bitmap::operator==(const Bitmap& other) const {
  return width_ == other.width_ && height_ == other.height_ &&
         std::equal(pixels_, pixels_ + Area(), other.pixels_);
}

TControlCanvas::TControlCanvas(SystemColorLookup systemColor)
    : image_(0, 0, PixelOf(clBlack)), systemColor_(std::move(systemColor)) {}

void TControlCanvas::Resize(std::int32_t width, std::int32_t height, std::span<Pixel> storage) {
  image_ =
      storage.empty() ? Bitmap(width, height, PixelOf(clBlack)) : Bitmap(width, height, storage);
  damage_.clear();
}

namespace {

// Inline, although called three times: a call for every row of a small rectangle costs more
// than the row's pixels.
inline void FillSpan(Pixel* row, std::int32_t from, std::int32_t to, Pixel pixel) {
  for (std::int32_t x = from; x < to; ++x) row[x] = pixel;
}

}  // namespace

void TControlCanvas::Paint(TRect rect) {
  const TRect visible{std::max(rect.Left, 0), std::max(rect.Top, 0),
                      std::min(rect.Right, image_.Width()), std::min(rect.Bottom, image_.Height())};
  if (visible.Left >= visible.Right || visible.Top >= visible.Bottom) return;

  const Pixel pen = Resolve(Pen.Color);
  const Pixel brush = Resolve(Brush.Color);
  // A border shows where the image does not cut it off. The rectangle reaches into the image, so
  // its Left and Top are below the image's size and its Right and Bottom above 0: one step
  // inwards cannot overflow.
  const bool leftBorder = rect.Left == visible.Left;
  const bool rightBorder = rect.Right == visible.Right;
  const std::int32_t innerLeft = std::max(visible.Left, rect.Left + 1);
  const std::int32_t innerRight = std::min(visible.Right, rect.Right - 1);
  const std::int32_t innerTop = std::max(visible.Top, rect.Top + 1);
  const std::int32_t innerBottom = std::min(visible.Bottom, rect.Bottom - 1);

  if (rect.Top == visible.Top) FillSpan(image_.Row(rect.Top), visible.Left, visible.Right, pen);
  // Rows are walked by pointer: a pixel store might alias the image's width as far as the
  // compiler knows, and it would reload it for every row. innerTop is at most the image's height,
  // so the pointer never goes past the end.
  const std::size_t stride = static_cast<std::size_t>(image_.Width());
  Pixel* row = image_.Row(innerTop);
  for (std::int32_t y = innerTop; y < innerBottom; ++y, row += stride) {
    if (leftBorder) row[rect.Left] = pen;
    FillSpan(row, innerLeft, innerRight, brush);
    if (rightBorder) row[rect.Right - 1] = pen;
  }
  // For a rectangle one row high this is the top row again, drawn the same.
  if (rect.Bottom == visible.Bottom) {
    FillSpan(image_.Row(rect.Bottom - 1), visible.Left, visible.Right, pen);
  }
  damage_.push_back(visible);
}

void TControlCanvas::Clear(TGraphicsColor color) {
  const Pixel pixel = Resolve(color);
  for (std::int32_t y = 0; y < image_.Height(); ++y) {
    std::fill(image_.Row(y), image_.Row(y) + image_.Width(), pixel);
  }
  damage_.assign(1, {0, 0, image_.Width(), image_.Height()});
}
