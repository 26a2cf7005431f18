/*
 * Acts on a window through the session's own Xlib connection, each request followed by the
 * session's Check, which waits for the server and throws if it refused. Covering is the one
 * operation with state: the id of the covering window is kept until it is destroyed. The process
 * lookup at the end is independent of X and reads /proc.
 */
#include "tools/xdriver/WindowOps.h"

#include <X11/Xlib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace window_ops {

void WindowOps::Cover(xdriver::WindowId window, unsigned long rgb) {
  Display* display = session_.Connection();
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0)
    session_.Check("reading window attributes");
  int x = 0;
  int y = 0;
  Window child = 0;
  // The cover is a child of the root window, so it needs the window's origin in root coordinates,
  // not relative to its parent.
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child);
  // Override-redirect: placed exactly where asked, as a menu or a tooltip would be.
  XSetWindowAttributes settings{};
  settings.override_redirect = True;
  settings.background_pixel = rgb;
  cover_ = XCreateWindow(display, attributes.root, x, y, static_cast<unsigned>(attributes.width),
                         static_cast<unsigned>(attributes.height), 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWOverrideRedirect | CWBackPixel, &settings);
  XMapRaised(display, cover_);
  session_.Check("mapping a covering window");
}

void WindowOps::Uncover() {
  if (cover_ == 0) return;
  XDestroyWindow(session_.Connection(), cover_);
  // Cleared before Check, which may throw, so that a second call does not destroy the same id
  // again.
  cover_ = 0;
  session_.Check("destroying the covering window");
}

void WindowOps::Unmap(xdriver::WindowId window) {
  XUnmapWindow(session_.Connection(), window);
  session_.Check("unmapping the window");
}

void WindowOps::Map(xdriver::WindowId window) {
  XMapWindow(session_.Connection(), window);
  session_.Check("mapping the window");
}

void WindowOps::Resize(xdriver::WindowId window, int width, int height) {
  XResizeWindow(session_.Connection(), window, static_cast<unsigned>(width),
                static_cast<unsigned>(height));
  session_.Check("resizing the window");
}

void WindowOps::Destroy(xdriver::WindowId window) {
  XDestroyWindow(session_.Connection(), window);
  session_.Check("destroying the window");
}

void WindowOps::KillClientOf(xdriver::WindowId window) {
  XKillClient(session_.Connection(), window);
  session_.Check("killing the window's client");
}

pid_t ChildNamed(const std::string& name) {
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are no processes, and processes that end before their stat is opened,
    // yield no line.
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold spaces and parentheses, so read from the last ')'.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    std::string parent;
    rest >> state >> parent;
    // "1234 (Xvfb) S 1200" matches Xvfb when this process is 1200, and gives 1234. The kernel cuts
    // comm to 15 characters, so a longer name finds nothing.
    if (parent == self && line.substr(open + 1, close - open - 1) == name) {
      return static_cast<pid_t>(std::stol(line.substr(0, open)));
    }
  }
  throw std::runtime_error("no child process named " + name);
}

}  // namespace window_ops
