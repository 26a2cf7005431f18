#include "platform/os/x11/X11Server.h"

#include <xcb/xcb.h>

namespace x11 {

std::unique_ptr<X11Server> X11Server::Connect(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    // Also a connection that failed holds memory until it is let go.
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::unique_ptr<X11Server>(new X11Server(connection));
}

X11Server::~X11Server() {
  xcb_disconnect(connection_);
}

}  // namespace x11
