/*
 * Probes a display by opening a real client connection and, if that succeeds, parks it in a
 * file-wide slot until it is released.
 */
#include <memory>

#include "platform/backends/qt/QtXServer.h"
#include "platform/os/x11/X11Server.h"

namespace widgetset {

namespace {

std::unique_ptr<x11::ServerConnection> found;

}  // namespace

bool XServerAnswers(const std::string& display) {
  auto connection = std::make_unique<x11::ServerConnection>(display);
  if (!connection->Connected()) return false;
  found = std::move(connection);
  return true;
}

void ReleaseXServer() {
  found.reset();
}

}  // namespace widgetset
