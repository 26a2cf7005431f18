#pragma once

// Drives a real X11 program from outside: a private Xvfb server, the program as a child process,
// and an Xlib/XTest connection that finds its window, reads its pixels and sends it input.
// No Xlib header is reachable from here: its macros (None, Bool, Status) clash with other code.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _XDisplay;

namespace xdriver {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An X window id.
using WindowId = unsigned long;

// Pixels read back from the server, row by row, as 0x00RRGGBB.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
  bool operator==(const Image&) const = default;
};

struct Geometry {
  int x = 0;  // of the client area's top-left corner, on the root window
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Titles {
  std::string netWmName;  // _NET_WM_NAME, UTF-8
  std::string wmName;     // WM_NAME
};

// WM_CLASS: the instance and the class a window manager and a task bar know the window by.
struct WindowClass {
  std::string instance;
  std::string className;
  bool operator==(const WindowClass&) const = default;
};

// A child process that is killed, if it still runs, when this goes away.
class ChildProcess {
 public:
  // `environment` is the child's whole environment; `keepFd` (if not -1) stays open across exec.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, bool quiet = false, int keepFd = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // Exit code (128 + signal number for a process ended by a signal). When the process is still
  // running after `timeout`, it is killed and the result is empty.
  std::optional<int> WaitForExit(milliseconds timeout);

  // Whether it has not ended yet; an ended child is reaped and its code kept.
  bool Running();

  // Asks it to end (SIGTERM) and kills it when it has not ended within `grace`.
  void Terminate(milliseconds grace);

 private:
  void Kill();

  pid_t pid_ = -1;
  std::optional<int> exitCode_;
};

// A private directory, removed with everything in it when this goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// This process's environment with DISPLAY set to `display` and the Qt platform pinned to xcb, so
// that a child draws on that server even when the caller runs under Wayland or offscreen.
std::vector<std::string> EnvironmentFor(const std::string& display);
// The environment without the variables of these names.
std::vector<std::string> Without(std::vector<std::string> environment,
                                 const std::vector<std::string>& names);

// An Xvfb server on a free display number, with no window manager; stopped when this goes away.
// `options` go to Xvfb as they are, such as {"-extension", "MIT-SHM"} to leave one out.
class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& screen = "1920x1080x24",
                          const std::vector<std::string>& options = {});
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& DisplayName() const { return display_; }

 private:
  std::optional<ChildProcess> server_;
  std::string display_;
};

// A D-Bus session bus of its own, as dbus-run-session makes; stopped when this goes away, and with
// it the services it started, such as the accessibility bus.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& Address() const { return address_; }

 private:
  std::optional<ChildProcess> bus_;
  std::string address_;
};

// One connection to an X server, with the XTest extension. Every failure throws
// std::runtime_error with a message that says what was being done.
class XSession {
 public:
  explicit XSession(const std::string& displayName);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // A viewable window, at any depth below the root, whose _NET_WM_NAME or WM_NAME is `title`.
  // Given a `program`, fails at once, with its exit code, when it ends before the window is seen.
  WindowId WaitForWindow(std::string_view title, milliseconds timeout,
                         ChildProcess* program = nullptr);
  bool Exists(WindowId window);

  Titles TitlesOf(WindowId window);
  WindowClass ClassOf(WindowId window);
  // Width and height of each image of the window's _NET_WM_ICON, in order.
  std::vector<std::pair<int, int>> IconSizesOf(WindowId window);
  Geometry GeometryOf(WindowId window);

  // The rectangle (x, y, width, height), relative to the window, of a 24-bit TrueColor window.
  Image Grab(WindowId window, int x, int y, int width, int height);
  Image Grab(WindowId window);

  // Moves the pointer to (x, y) relative to the window and clicks the left button there.
  void Click(WindowId window, int x, int y);
  // Moves the pointer to (x, y) on the screen, as the mouse does, without clicking.
  void MovePointer(int x, int y);
  // Presses and releases the key of an X keysym name such as "space"; a key held for longer than
  // the server's autorepeat delay repeats meanwhile, as a held key does.
  void PressKey(const std::string& keysymName, milliseconds held = milliseconds(0));
  // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
  void Close(WindowId window);

  // The connection, for requests made outside this class: their errors are recorded here too,
  // since Xlib has one error handler per process, and Check reports them.
  _XDisplay* Connection() const { return display_; }
  // Waits until the server has handled every request so far; throws when one of them failed.
  void Check(const char* what);

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace xdriver
