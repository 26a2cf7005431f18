#pragma once

#include <string>

struct xcb_connection_t;

namespace x11 {

// A client connection to the X server at a display name, made to learn whether one answers there.
class ServerConnection {
 public:
  explicit ServerConnection(const std::string& display);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  bool Connected() const;

 private:
  xcb_connection_t* connection_;
};

}  // namespace x11
