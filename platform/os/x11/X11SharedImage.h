#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/Canvas.h"

struct xcb_connection_t;

namespace x11 {

// A retained image in memory shared with the X server, put straight on an X11 window. The image
// is drawn in that memory, so a frame costs a few small requests on one write, with no copy and
// no round trip: through a toolkit's backing store it costs a wait for the server each time, and
// more work in the toolkit than the pixels themselves.
//
// The server reads the shared memory when it carries out a request, so it may read a rectangle
// while a later frame is drawn over it and show some of that frame's pixels a moment early. Every
// pixel a frame changes is in its own rectangles, put after the earlier ones, so the window still
// ends on the image as it was last drawn.
class X11SharedImage {
 public:
  // Whether the server runs on this machine and shares memory with its clients.
  static bool Offered(xcb_connection_t* connection);
  // An image of the given size shared with the server, for the window; empty unless the size is
  // not empty, the window takes 32-bit pixels laid out as Bitmap holds them and the server
  // attaches the memory.
  static std::unique_ptr<X11SharedImage> Create(xcb_connection_t* connection, std::uint32_t window,
                                                std::int32_t width, std::int32_t height);
  ~X11SharedImage();
  X11SharedImage(const X11SharedImage&) = delete;
  X11SharedImage& operator=(const X11SharedImage&) = delete;

  // The image's rows, for drawing in; they last as long as this object.
  std::span<Pixel> Pixels();

  // Shows the rectangles of the image, clipped to it, on the window now. The window is the one
  // the image was made for, or one that replaced it with the same depth and pixels.
  void Put(std::uint32_t window, std::span<const TRect> rects);

 private:
  struct Segment;
  X11SharedImage(std::int32_t width, std::int32_t height, xcb_connection_t* connection,
                 std::unique_ptr<Segment> segment);

  const std::int32_t width_;
  const std::int32_t height_;
  xcb_connection_t* connection_;
  std::unique_ptr<Segment> segment_;
};

}  // namespace x11
