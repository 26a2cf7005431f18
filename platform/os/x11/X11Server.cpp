#include "platform/os/x11/X11Server.h"

#include <xcb/xcb.h>

namespace x11 {

ServerConnection::ServerConnection(const std::string& display)
    : connection_(xcb_connect(display.c_str(), nullptr)) {}

ServerConnection::~ServerConnection() {
  // Also a connection that failed holds memory until it is let go.
  xcb_disconnect(connection_);
}

bool ServerConnection::Connected() const {
  return xcb_connection_has_error(connection_) == 0;
}

}  // namespace x11
