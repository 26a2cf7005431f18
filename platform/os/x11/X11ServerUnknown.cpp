#include "platform/os/x11/X11Server.h"

namespace x11 {

std::unique_ptr<X11Server> X11Server::Connect(const std::string&) {
  return std::unique_ptr<X11Server>(new X11Server(nullptr));
}

X11Server::~X11Server() = default;

}  // namespace x11
