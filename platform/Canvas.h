#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/Colors.h"

struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  bool operator==(const TRect&) const = default;
};

// An off-screen image in rows of 0xFFRRGGBB pixels, in memory of its own or in memory a window
// system shows from. A copy always has memory of its own.
class Bitmap {
 public:
  // A negative size makes an empty image.
  Bitmap(std::int32_t width, std::int32_t height, Pixel fill)
      : width_(std::max(width, 0)),
        height_(std::max(height, 0)),
        owned_(Area(), fill),
        pixels_(owned_.data()) {}
  // Draws into `storage`, which must hold exactly the image's pixels and outlive the image; what
  // it holds is left as it is.
  Bitmap(std::int32_t width, std::int32_t height, std::span<Pixel> storage);

  Bitmap(const Bitmap& other)
      : width_(other.width_),
        height_(other.height_),
        owned_(other.pixels_, other.pixels_ + other.Area()),
        pixels_(owned_.data()) {}
  Bitmap& operator=(const Bitmap& other) { return *this = Bitmap(other); }
  // Moving a vector keeps its buffer where it is, so the pointer stays right either way.
  Bitmap(Bitmap&&) = default;
  Bitmap& operator=(Bitmap&&) = default;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  Pixel* Row(std::int32_t y) { return pixels_ + static_cast<std::size_t>(y) * width_; }
  const Pixel* Row(std::int32_t y) const { return pixels_ + static_cast<std::size_t>(y) * width_; }
  Pixel At(std::int32_t x, std::int32_t y) const { return Row(y)[x]; }
  // The same size and the same pixels, wherever each keeps them.
  bool operator==(const Bitmap& other) const;

 private:
  std::size_t Area() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  }

  std::int32_t width_;
  std::int32_t height_;
  std::vector<Pixel> owned_;
  Pixel* pixels_;
};

struct TBrush {
  TGraphicsColor Color = clWhite;
};

// Solid, one pixel wide, copy mode.
struct TPen {
  TGraphicsColor Color = clBlack;
};

using SystemColorLookup = std::function<TGraphicsColor(int index)>;

// Draws into a retained image that is clipped to its size. Everything drawn since the last call
// of ClearDamage is remembered as a list of rectangles, so that only those reach the screen.
class TControlCanvas {
 public:
  explicit TControlCanvas(SystemColorLookup systemColor);

  // A new image of the given size, black, or in `storage` as Bitmap takes it when that is not
  // empty; what was drawn before is gone.
  void Resize(std::int32_t width, std::int32_t height, std::span<Pixel> storage = {});

  TBrush Brush;
  TPen Pen;

  // Border in the pen colour, interior in the brush colour, over columns X1 ... X2-1 and rows
  // Y1 ... Y2-1. A rectangle with X2 <= X1 or Y2 <= Y1 covers no pixel and draws nothing.
  // Most rectangles of a frame lie wholly outside the image: they are turned away here, with a few
  // comparisons and no call.
  void Rectangle(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
    if (X1 >= image_.Width() || X2 <= 0 || Y1 >= image_.Height() || Y2 <= 0) return;
    Paint({X1, Y1, X2, Y2});
  }
  void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }

  // Paints the whole image in one colour, as when the surface is first shown.
  void Clear(TGraphicsColor color);

  const Bitmap& Image() const { return image_; }
  std::span<const TRect> Damage() const { return damage_; }
  void ClearDamage() { damage_.clear(); }

 private:
  Pixel Resolve(TGraphicsColor color) const {
    return PixelOf(IsSystemColor(color) ? systemColor_(SystemColorIndex(color)) : color);
  }
  // Draws the part of `rect` that lies inside the image, if any.
  void Paint(TRect rect);

  Bitmap image_;
  SystemColorLookup systemColor_;
  std::vector<TRect> damage_;
};
