#pragma once

#include <QRect>
#include <memory>
#include <span>

#include "platform/Canvas.h"

class QWidget;
struct xcb_connection_t;

namespace widgetset {

// Puts parts of a retained image straight on a widget's own X11 window from memory shared with
// the X server. A frame then costs a copy of its changed rectangles and a few small requests on
// one write, with no round trip: through Qt's backing store it costs a wait for the server each
// time, and more work in Qt than the pixels themselves.
//
// The server reads the shared memory when it carries out a request, so it may read a rectangle
// after a later frame has been copied over it and show that frame's pixels a moment early. Every
// pixel a frame changes is in its own rectangles, put after the earlier ones, so the window still
// ends on the image as it was last drawn.
class X11SharedImage {
 public:
  // Makes the widget a native window that paints on screen and prepares the shared copy of
  // `image`; empty, with the widget left as it was, unless the widget is shown by a local X
  // server that shares memory and takes 32-bit pixels laid out as `image` holds them.
  static std::unique_ptr<X11SharedImage> Attach(QWidget& widget, const Bitmap& image);
  ~X11SharedImage();
  X11SharedImage(const X11SharedImage&) = delete;
  X11SharedImage& operator=(const X11SharedImage&) = delete;

  // Shows the rectangles of the image, clipped to it, on the window now.
  template <class Rects>
  void Put(const Rects& rects) {
    for (const QRect& rect : rects) Copy(rect);
    Flush();
  }

 private:
  struct Segment;
  X11SharedImage(QWidget& widget, const Bitmap& image, xcb_connection_t* connection,
                 std::unique_ptr<Segment> segment);

  void Copy(const QRect& rect);
  void Flush();

  QWidget& widget_;
  const Bitmap& image_;
  xcb_connection_t* connection_;
  std::unique_ptr<Segment> segment_;
};

}  // namespace widgetset
