#pragma once

// What a window manager and other programs do to a window, done from outside through Xlib:
// covering it with another window, unmapping and mapping it, resizing it. Without a window
// manager these requests take effect at once. No Xlib header is reachable from here.

#include <sys/types.h>

#include <string>

#include "tools/xdriver/XDriver.h"

namespace window_ops {

// Works through the session's connection, so that its errors are seen where they are made.
class WindowOps {
 public:
  explicit WindowOps(xdriver::XSession& session) : session_(session) {}

  // Maps a window of another client over the whole of `window`, filled with `rgb`; it stays until
  // Uncover.
  void Cover(xdriver::WindowId window, unsigned long rgb);
  void Uncover();

  // What a window manager does to minimise a window and to restore it.
  void Unmap(xdriver::WindowId window);
  void Map(xdriver::WindowId window);

  void Resize(xdriver::WindowId window, int width, int height);

  // What another client can do to a window that is not its own: destroy it (XDestroyWindow, as
  // xdotool windowclose does), or have the server close the connection of the client that made it
  // (XKillClient, as xkill does).
  void Destroy(xdriver::WindowId window);
  void KillClientOf(xdriver::WindowId window);

 private:
  xdriver::XSession& session_;
  unsigned long cover_ = 0;
};

// The process id of this process's child running the program of that name, such as "Xvfb".
pid_t ChildNamed(const std::string& name);

}  // namespace window_ops
