#include "app/record/WindowPicture.h"

#include <gif_lib.h>

#include <algorithm>

namespace {

// The system colour of button faces.
constexpr int kButtonFaceIndex = 15;

// Sets the pixels of the rectangle that lie inside the image.
void Fill(Bitmap& image, std::int64_t left, std::int64_t top, std::int64_t right,
          std::int64_t bottom, Pixel pixel) {
  const std::int64_t x1 = std::max<std::int64_t>(left, 0);
  const std::int64_t x2 = std::min<std::int64_t>(right, image.Width());
  for (std::int64_t y = std::max<std::int64_t>(top, 0);
       y < std::min<std::int64_t>(bottom, image.Height()); ++y) {
    if (x1 < x2)
      std::fill(image.Row(static_cast<std::int32_t>(y)) + x1,
                image.Row(static_cast<std::int32_t>(y)) + x2, pixel);
  }
}

void DrawButton(Bitmap& image, const TButton& button, Pixel face) {
  const std::int64_t left = button.Left;
  const std::int64_t top = button.Top;
  const std::int64_t right = left + button.Width;
  const std::int64_t bottom = top + button.Height;
  if (right <= left || bottom <= top) return;
  Fill(image, left, top, right, bottom, PixelOf(clBlack));
  Fill(image, left + 1, top + 1, right - 1, bottom - 1, face);

  // Each glyph is eight rows of eight pixels, the leftmost in the high bit; captions are ASCII.
  const std::int64_t textWidth = static_cast<std::int64_t>(button.Caption.size()) * GIF_FONT_WIDTH;
  const std::int64_t textLeft = left + (button.Width - textWidth) / 2;
  const std::int64_t textTop = top + (button.Height - GIF_FONT_HEIGHT) / 2;
  for (std::size_t i = 0; i < button.Caption.size(); ++i) {
    const auto code = static_cast<unsigned char>(button.Caption[i]);
    if (code >= 128) continue;
    for (int row = 0; row < GIF_FONT_HEIGHT; ++row) {
      for (int column = 0; column < GIF_FONT_WIDTH; ++column) {
        if ((GifAsciiTable8x8[code][row] & 0x80u >> column) == 0) continue;
        const std::int64_t x = textLeft + static_cast<std::int64_t>(i) * GIF_FONT_WIDTH + column;
        Fill(image, x, textTop + row, x + 1, textTop + row + 1, PixelOf(clBlack));
      }
    }
  }
}

}  // namespace

WindowPicture::WindowPicture(const TForm1& form, const SystemColors& colors)
    : image_(form.Width, form.Height, PixelOf(colors.Resolve(form.Color))),
      paintLeft_(form.PaintBox1->Left),
      paintTop_(form.PaintBox1->Top) {
  DrawButton(image_, *form.Button1, PixelOf(colors.Of(kButtonFaceIndex)));
}

const Bitmap& WindowPicture::With(const Bitmap& paintArea) {
  const std::int64_t x1 = std::max<std::int64_t>(paintLeft_, 0);
  const std::int64_t x2 =
      std::min<std::int64_t>(std::int64_t{paintLeft_} + paintArea.Width(), image_.Width());
  if (x1 >= x2) return image_;
  for (std::int32_t y = 0; y < paintArea.Height(); ++y) {
    const std::int64_t target = std::int64_t{paintTop_} + y;
    if (target < 0 || target >= image_.Height()) continue;
    std::copy(paintArea.Row(y) + (x1 - paintLeft_), paintArea.Row(y) + (x2 - paintLeft_),
              image_.Row(static_cast<std::int32_t>(target)) + x1);
  }
  return image_;
}
