#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/Canvas.h"

class QWidget;

namespace widgetset {

// A paint area's image in memory that the window system shows from, put on the widget's own
// window without Qt's painter.
class QtScreenImage {
 public:
  virtual ~QtScreenImage() = default;
  // The image's rows, for drawing in; they last as long as this object.
  virtual std::span<Pixel> Pixels() = 0;
  // Shows the rectangles of the image, clipped to it, on the widget now.
  virtual void Put(std::span<const TRect> rects) = 0;
};

// Makes the widget paint on screen from an image of the given size where the window system
// offers one; empty, with the widget left as it was, where it does not.
std::unique_ptr<QtScreenImage> AttachScreenImage(QWidget& widget, std::int32_t width,
                                                 std::int32_t height);

}  // namespace widgetset
