#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/Canvas.h"

class QWidget;
struct xcb_connection_t;

namespace widgetset {

// A retained image in memory shared with the X server, put straight on a widget's own X11 window.
// The image is drawn in that memory, so a frame costs a few small requests on one write, with no
// copy and no round trip: through Qt's backing store it costs a wait for the server each time,
// and more work in Qt than the pixels themselves.
//
// The server reads the shared memory when it carries out a request, so it may read a rectangle
// while a later frame is drawn over it and show some of that frame's pixels a moment early. Every
// pixel a frame changes is in its own rectangles, put after the earlier ones, so the window still
// ends on the image as it was last drawn.
class X11SharedImage {
 public:
  // Makes the widget a native window that paints on screen and shares an image of the given size
  // with the server; empty, with the widget left as it was, unless the size is not empty and the
  // widget is shown by a local X server that shares memory and takes 32-bit pixels laid out as
  // Bitmap holds them.
  static std::unique_ptr<X11SharedImage> Attach(QWidget& widget, std::int32_t width,
                                                std::int32_t height);
  ~X11SharedImage();
  X11SharedImage(const X11SharedImage&) = delete;
  X11SharedImage& operator=(const X11SharedImage&) = delete;

  // The image's rows, for drawing in; they last as long as this object.
  std::span<Pixel> Pixels();

  // Shows the rectangles of the image, clipped to it, on the window now.
  template <class Rects>
  void Put(const Rects& rects) {
    for (const QRect& rect : rects) Send(rect);
    Flush();
  }

 private:
  struct Segment;
  X11SharedImage(QWidget& widget, QSize size, xcb_connection_t* connection,
                 std::unique_ptr<Segment> segment);

  void Send(const QRect& rect);
  void Flush();

  QWidget& widget_;
  const QSize size_;
  xcb_connection_t* connection_;
  std::unique_ptr<Segment> segment_;
};

}  // namespace widgetset
