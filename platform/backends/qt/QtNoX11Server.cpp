#include "platform/backends/qt/QtXServer.h"

namespace widgetset {

// Built without an X11 client.
bool XServerAnswers(const std::string&) {
  return true;
}

void ReleaseXServer() {}

}  // namespace widgetset
