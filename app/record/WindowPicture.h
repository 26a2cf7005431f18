#pragma once

#include "platform/Canvas.h"
#include "platform/SystemColors.h"
#include "ui/Unit1.h"

// The window's client area as a recording shows it: the window's colour, the paint area where
// the layout puts it, and the button where the layout puts it. The headless backend draws no
// button, so it is drawn here plainly, as a black outline around the button face colour with its
// caption in giflib's 8 × 8 font; it stands for the button, it does not copy a toolkit's look.
class WindowPicture {
 public:
  WindowPicture(const TForm1& form, const SystemColors& colors);

  // The client area with this picture of the paint area.
  const Bitmap& With(const Bitmap& paintArea);

 private:
  Bitmap image_;
  std::int32_t paintLeft_;
  std::int32_t paintTop_;
};
