#include "tests/reliability/WindowOps.h"

#include <X11/Xlib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace window_ops {

namespace {

int lastError = 0;
int RecordError(Display*, XErrorEvent* event) {
  lastError = event->error_code;
  return 0;
}

}  // namespace

WindowOps::WindowOps(const std::string& displayName) {
  XSetErrorHandler(RecordError);
  display_ = XOpenDisplay(displayName.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot connect to X display " + displayName);
}

WindowOps::~WindowOps() {
  XCloseDisplay(display_);
}

void WindowOps::Sync(const char* what) {
  XSync(display_, False);
  if (lastError != 0) {
    char text[256] = {};
    XGetErrorText(display_, lastError, text, sizeof text);
    lastError = 0;
    throw std::runtime_error(std::string(what) + ": " + text);
  }
}

void WindowOps::Cover(xdriver::WindowId window, unsigned long rgb) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) Sync("reading window attributes");
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window, attributes.root, 0, 0, &x, &y, &child);
  // Override-redirect: placed exactly where asked, as a menu or a tooltip would be.
  XSetWindowAttributes settings{};
  settings.override_redirect = True;
  settings.background_pixel = rgb;
  cover_ = XCreateWindow(display_, attributes.root, x, y, static_cast<unsigned>(attributes.width),
                         static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWOverrideRedirect | CWBackPixel, &settings);
  XMapRaised(display_, cover_);
  Sync("mapping a covering window");
}

void WindowOps::Uncover() {
  if (cover_ == 0) return;
  XDestroyWindow(display_, cover_);
  cover_ = 0;
  Sync("destroying the covering window");
}

void WindowOps::Unmap(xdriver::WindowId window) {
  XUnmapWindow(display_, window);
  Sync("unmapping the window");
}

void WindowOps::Map(xdriver::WindowId window) {
  XMapWindow(display_, window);
  Sync("mapping the window");
}

void WindowOps::Resize(xdriver::WindowId window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  Sync("resizing the window");
}

pid_t ChildNamed(const std::string& name) {
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold spaces and parentheses, so read from the last ')'.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    std::string parent;
    rest >> state >> parent;
    if (parent == self && line.substr(open + 1, close - open - 1) == name) {
      return static_cast<pid_t>(std::stol(line.substr(0, open)));
    }
  }
  throw std::runtime_error("no child process named " + name);
}

}  // namespace window_ops
