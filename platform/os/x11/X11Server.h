#pragma once

#include <memory>
#include <string>

struct xcb_connection_t;

namespace x11 {

// A client connection to the X server at a display name, made to learn whether one answers
// there. An X server whose last client goes resets itself and refuses connections meanwhile, so
// whoever found one keeps the connection until the toolkit has its own.
class X11Server {
 public:
  // The connection, or null when no X server accepts one at `display`. Built without an X11
  // client (X11ServerUnknown.cpp) it cannot tell and answers for every display, which leaves it
  // to the toolkit.
  static std::unique_ptr<X11Server> Connect(const std::string& display);
  ~X11Server();
  X11Server(const X11Server&) = delete;
  X11Server& operator=(const X11Server&) = delete;

 private:
  explicit X11Server(xcb_connection_t* connection) : connection_(connection) {}

  xcb_connection_t* connection_;
};

}  // namespace x11
