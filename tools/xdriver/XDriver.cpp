/*
 * Runs programs on a private X server and plays the user and the window manager for them. Servers
 * and programs are child processes that end with the object holding them; the X server and the
 * session bus report where they listen through a pipe the child inherits. A session then finds
 * windows by title, reads their properties and pixels, and fakes input through XTest. Protocol
 * errors arrive later than the requests that caused them and land in one variable for the whole
 * process, so requests are followed by Check, which throws, or Forgive, which drops the error.
 */
#include "tools/xdriver/XDriver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace xdriver {

namespace {

void Fail(const std::string& message) {
  throw std::runtime_error(message);
}

// Reads errno, so it has to be called before anything else can change it.
std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The pointers lead into `strings`, which must outlive them and stay unchanged. The null at the
// end marks the end of the list for execvpe.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137, as a shell reports it.
int CodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Xlib's default handler ends the process on any protocol error; the driver meets harmless ones
// (a window that vanishes while the tree is walked), so it records them and decides itself.
int lastError = 0;
// Only the latest code is kept, so after several failed requests the message names the last error.
// Xlib ignores the return value.
int RecordError(Display*, XErrorEvent* event) {
  lastError = event->error_code;
  return 0;
}

std::string ErrorText(Display* display, int code) {
  char text[256] = {};
  XGetErrorText(display, code, text, sizeof text);
  return text;
}

// Discards the errors of requests whose failure is expected (windows that go away).
void Forgive(Display* display) {
  // XSync first waits until the server has handled all requests, so that errors still on their way
  // are recorded before the reset; otherwise a later Check would throw for them.
  XSync(display, False);
  lastError = 0;
}

// A window property of the given type, as Xlib hands it over: bytes for format 8, longs (one per
// 32-bit item) for format 32. Empty when the window has no such property.
struct Property {
  std::vector<unsigned char> bytes;
  std::vector<unsigned long> longs;
};

Property ReadProperty(Display* display, Window window, const char* name, Atom type) {
  Property property;
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so up to 64 MiB come in one call.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1L << 24, False,
                         type, &actualType, &format, &count, &remaining, &data) != Success ||
      data == nullptr) {
    return property;
  }
  // For a property of another type Xlib reports the actual type, and the result stays empty.
  if (actualType == type && format == 8) property.bytes.assign(data, data + count);
  if (actualType == type && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    property.longs.assign(items, items + count);
  }
  XFree(data);
  return property;
}

Titles ReadTitles(Display* display, Window window) {
  Titles titles;
  const Property netWmName =
      ReadProperty(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
  titles.netWmName.assign(netWmName.bytes.begin(), netWmName.bytes.end());
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    titles.wmName = name;
    XFree(name);
  }
  return titles;
}

// Walks the tree depth first and returns the first match, testing a window before its children.
// Either of the two titles may match. Errors are left recorded for the caller to forgive.
std::optional<Window> FindViewable(Display* display, Window parent, std::string_view title) {
  Window root = 0;
  Window parentOfParent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0) return {};
  const std::vector<Window> windows(children, children + count);
  if (children != nullptr) XFree(children);
  for (const Window window : windows) {
    XWindowAttributes attributes;
    // The window may have gone since the tree was queried.
    if (XGetWindowAttributes(display, window, &attributes) == 0) continue;
    // Viewable means mapped with all ancestors mapped, so nothing below a window that is not
    // viewable needs a look.
    if (attributes.map_state != IsViewable) continue;
    const Titles titles = ReadTitles(display, window);
    if (titles.netWmName == title || titles.wmName == title) return window;
    if (const auto found = FindViewable(display, window, title)) return found;
  }
  return {};
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, bool quiet, int keepFd) {
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envStrings = environment;
  const std::vector<char*> argv = Pointers(argvStrings);
  const std::vector<char*> envp = Pointers(envStrings);
  // Close-on-exec keeps this descriptor out of the program; the copies dup2 makes on standard
  // output and error do not carry the flag and stay open.
  const int devNull = quiet ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  if (quiet && devNull < 0) Fail(SystemError("open /dev/null"));

  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) Fail(SystemError("fork"));
  if (pid_ == 0) {
    // Ends with its parent, also when that is killed (as by a test timeout) before it can clean
    // up, so that no server or program is left running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent ended before prctl took effect, no signal will come; the changed parent id
    // shows that.
    if (getppid() != parent) _exit(127);
    if (devNull >= 0) {
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    // Done in the child only: the parent's descriptor stays close-on-exec, so children started
    // later do not inherit it.
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    execvpe(argv[0], argv.data(), envp.data());
    // Reached only when the program could not be started, which the parent therefore sees as exit
    // code 127 and not as an exception. _exit leaves alone the exit handlers and stdio buffers
    // copied from the parent.
    _exit(127);
  }
  if (devNull >= 0) close(devNull);
}

ChildProcess::~ChildProcess() {
  if (Running()) Kill();
}

// Also reaps the child. waitpid gives its status only once, so the code is kept and later calls do
// not ask again; while the child runs, WNOHANG makes waitpid return 0.
bool ChildProcess::Running() {
  if (exitCode_ || pid_ <= 0) return false;
  int status = 0;
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) exitCode_ = CodeOf(status);
  return !exitCode_;
}

// Empty means the time ran out and the child was killed. Kill still stores a code, so a second
// call returns that, 137 after SIGKILL.
std::optional<int> ChildProcess::WaitForExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Running()) {
    if (Clock::now() >= deadline) {
      Kill();
      return {};
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  return exitCode_;
}

void ChildProcess::Terminate(milliseconds grace) {
  if (!Running()) return;
  kill(pid_, SIGTERM);
  // A child that ignores SIGTERM is killed here after the grace period, so it has been reaped
  // either way.
  WaitForExit(grace);
}

// The callers here ask Running() first: a child not yet reaped keeps its pid, so the signal cannot
// hit another process.
void ChildProcess::Kill() {
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exitCode_ = CodeOf(status);
}

TempDir::TempDir() {
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
  // characters.
  char name[] = "/tmp/fourbars-test-XXXXXX";
  if (mkdtemp(name) == nullptr) Fail(SystemError("mkdtemp"));
  path_ = name;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> EnvironmentFor(const std::string& display) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const auto name = variable.substr(0, variable.find('='));
    // The old entries are dropped before the new ones are added; with two entries of one name it
    // would be up to the program which it reads.
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" ||
        name == "XAUTHORITY")
      continue;
    result.emplace_back(variable);
  }
  result.push_back("DISPLAY=" + display);
  result.push_back("QT_QPA_PLATFORM=xcb");
  return result;
}

// Compares whole names: "DISPLAY" removes "DISPLAY=:0" but leaves "WAYLAND_DISPLAY=wayland-0".
std::vector<std::string> Without(std::vector<std::string> environment,
                                 const std::vector<std::string>& names) {
  std::erase_if(environment, [&](const std::string& variable) {
    const std::string name = variable.substr(0, variable.find('='));
    return std::ranges::find(names, name) != names.end();
  });
  return environment;
}

namespace {

// The first line, without its newline, that a child writes to `readFd` within `timeout`; closes
// the descriptor. Empty when no whole line comes.
std::optional<std::string> LineFrom(int readFd, milliseconds timeout) {
  std::string line;
  const auto deadline = Clock::now() + timeout;
  // One read may bring only part of the line, such as "9" and then "9\n", so it reads on until the
  // newline.
  while (line.empty() || line.back() != '\n') {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd wait{readFd, POLLIN, 0};
    // A negative timeout would make poll wait without limit, so the time left is tested first.
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) break;
    char buffer[256];
    const ssize_t n = read(readFd, buffer, sizeof buffer);
    // Zero is the end of the file: every copy of the write end is closed, as when the child has
    // ended.
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(readFd);
  if (line.empty() || line.back() != '\n') return std::nullopt;
  line.pop_back();
  return line;
}

// This process's environment.
std::vector<std::string> OwnEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return environment;
}

}  // namespace

PrivateXServer::PrivateXServer(const std::string& screen, const std::vector<std::string>& options) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) Fail(SystemError("pipe"));
  const int readFd = pipeFds[0];
  const int writeFd = pipeFds[1];
  try {
    // -displayfd: the server picks a free display number and writes it to the descriptor once
    // it accepts connections, so there is neither a guessed number nor a race to wait out.
    std::vector<std::string> arguments{
        "-displayfd", std::to_string(writeFd), "-screen", "0", screen, "-nolisten", "tcp"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    server_.emplace("Xvfb", arguments, OwnEnvironment(), true, writeFd);
  } catch (...) {
    // Without this both ends would stay open when the child cannot be started, since no destructor
    // closes them.
    close(readFd);
    close(writeFd);
    throw;
  }
  // While this process held the write end too, LineFrom would see no end of file from a server
  // that ended early and would wait the full 10 s.
  close(writeFd);

  const std::optional<std::string> number = LineFrom(readFd, milliseconds(10000));
  if (!number) {
    // Asked before reset(), which ends a server still running and discards its state.
    const bool running = server_->Running();
    server_.reset();
    Fail(running ? "Xvfb did not report a display within 10 s"
                 : "Xvfb ended before it reported a display (is the xvfb package installed?)");
  }
  // The line "99" becomes the display name ":99".
  display_ = ":" + *number;
}

PrivateXServer::~PrivateXServer() {
  // A terminated server removes its socket and lock file; a killed one would leave them behind.
  if (server_) server_->Terminate(milliseconds(3000));
}

// Follows the same steps as the X server's start. --nofork keeps the daemon this object's direct
// child, so that Terminate reaches it.
PrivateSessionBus::PrivateSessionBus() {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) Fail(SystemError("pipe"));
  try {
    // The address is written once the bus accepts connections.
    bus_.emplace("dbus-daemon",
                 std::vector<std::string>{"--session", "--nofork", "--nopidfile",
                                          "--print-address=" + std::to_string(pipeFds[1])},
                 OwnEnvironment(), true, pipeFds[1]);
  } catch (...) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    throw;
  }
  // Only the write end is closed here; LineFrom closes the read end, with or without a line.
  close(pipeFds[1]);
  const std::optional<std::string> address = LineFrom(pipeFds[0], milliseconds(10000));
  if (!address) {
    bus_.reset();
    Fail(
        "dbus-daemon did not report a session bus address within 10 s (is the dbus package "
        "installed?)");
  }
  address_ = *address;
}

PrivateSessionBus::~PrivateSessionBus() {
  if (bus_) bus_->Terminate(milliseconds(3000));
}

XSession::XSession(const std::string& displayName) {
  // The handler applies to the whole process, not to this connection alone.
  XSetErrorHandler(RecordError);
  display_ = XOpenDisplay(displayName.c_str());
  if (display_ == nullptr) Fail("cannot connect to X display " + displayName);
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    // The destructor does not run for an object whose constructor throws, so the connection is
    // closed here.
    XCloseDisplay(display_);
    Fail("X display " + displayName + " has no XTest extension");
  }
}

XSession::~XSession() {
  XCloseDisplay(display_);
}

// Reports any error recorded since the last reset, so `what` is right only if earlier requests
// were checked or forgiven.
void XSession::Check(const char* what) {
  XSync(display_, False);
  if (lastError != 0) {
    const int code = lastError;
    // Cleared before throwing, so that a caller who catches the exception does not meet the same
    // error at the next Check.
    lastError = 0;
    Fail(std::string(what) + ": " + ErrorText(display_, code));
  }
}

WindowId XSession::WaitForWindow(std::string_view title, milliseconds timeout,
                                 ChildProcess* program) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The search comes before both tests, so it is made at least once even with a zero timeout,
    // and a window found counts even if the time has just run out.
    const auto found = FindViewable(display_, DefaultRootWindow(display_), title);
    Forgive(display_);
    if (found) return *found;
    if (program != nullptr && !program->Running()) {
      // Running() has just stored the exit code, so WaitForExit returns it at once despite the
      // zero timeout.
      Fail("the program ended with exit code " + std::to_string(*program->WaitForExit({})) +
           " before a window titled \"" + std::string(title) + "\" appeared");
    }
    if (Clock::now() >= deadline) {
      Fail("no viewable window titled \"" + std::string(title) + "\" appeared within " +
           std::to_string(timeout.count()) + " ms");
    }
    std::this_thread::sleep_for(milliseconds(20));
  }
}

bool XSession::Exists(WindowId window) {
  XWindowAttributes attributes;
  const bool exists = XGetWindowAttributes(display_, window, &attributes) != 0;
  // A window that is gone leaves an error behind, which the next Check would blame on another
  // step.
  Forgive(display_);
  return exists;
}

Titles XSession::TitlesOf(WindowId window) {
  Titles titles = ReadTitles(display_, window);
  Check("reading the window's title");
  return titles;
}

WindowClass XSession::ClassOf(WindowId window) {
  XClassHint hint{};
  const Status read = XGetClassHint(display_, window, &hint);
  Check("reading WM_CLASS");
  WindowClass result;
  // Zero also stands for a window without WM_CLASS, which is no protocol error; both names then
  // stay empty.
  if (read != 0) {
    if (hint.res_name != nullptr) result.instance = hint.res_name;
    if (hint.res_class != nullptr) result.className = hint.res_class;
  }
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return result;
}

std::vector<std::pair<int, int>> XSession::IconSizesOf(WindowId window) {
  const std::vector<unsigned long> items =
      ReadProperty(display_, window, "_NET_WM_ICON", XA_CARDINAL).longs;
  Check("reading _NET_WM_ICON");
  // Per image: width, height, then width * height pixels.
  std::vector<std::pair<int, int>> sizes;
  for (std::size_t at = 0; at + 2 <= items.size();) {
    const auto width = static_cast<int>(items[at]);
    const auto height = static_cast<int>(items[at + 1]);
    sizes.emplace_back(width, height);
    // A 16 by 16 image at 0 takes 2 + 256 items, so the next one starts at 258.
    at += 2 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
  return sizes;
}

Geometry XSession::GeometryOf(WindowId window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) Check("reading window attributes");
  // The attributes give the position relative to the parent window, so x and y start at 0 and are
  // filled by the translation to root coordinates.
  Geometry geometry{0, 0, attributes.width, attributes.height};
  Window child = 0;
  XTranslateCoordinates(display_, window, attributes.root, 0, 0, &geometry.x, &geometry.y, &child);
  Check("translating window coordinates to the root window");
  return geometry;
}

Image XSession::Grab(WindowId window, int x, int y, int width, int height) {
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    // Check throws with the server's reason if there is one; the line after it covers a null image
    // without a recorded error.
    Check("XGetImage");
    Fail("XGetImage returned no image");
  }
  const bool trueColor24 = image->depth == 24 && image->red_mask == 0xFF0000 &&
                           image->green_mask == 0x00FF00 && image->blue_mask == 0x0000FF;
  if (!trueColor24) {
    XDestroyImage(image);
    Fail("the window is not 24-bit TrueColor with 8-bit red, green, blue");
  }
  Image result{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  // Rows can be copied whole only if a pixel fills 32 bits in this machine's byte order; XGetPixel
  // handles the other layouts, one pixel at a time.
  const bool nativeLayout =
      image->bits_per_pixel == 32 &&
      (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
  for (int row = 0; row < height; ++row) {
    std::uint32_t* out = result.pixels.data() + static_cast<std::size_t>(row) * width;
    if (nativeLayout) {
      // Rows lie bytes_per_line apart, which may be more than width * 4 because of padding.
      std::memcpy(out, image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line,
                  static_cast<std::size_t>(width) * sizeof(std::uint32_t));
      // The top byte is not part of the colour and may hold anything; cleared, the pixels compare
      // equal to 0x00RRGGBB values.
      for (int column = 0; column < width; ++column) out[column] &= 0xFFFFFFu;
    } else {
      for (int column = 0; column < width; ++column) {
        out[column] = static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu;
      }
    }
  }
  XDestroyImage(image);
  return result;
}

Image XSession::Grab(WindowId window) {
  const Geometry geometry = GeometryOf(window);
  return Grab(window, 0, 0, geometry.width, geometry.height);
}

// XTest moves the real pointer in screen coordinates: point (45, 444) of a window at (928, 114) is
// clicked at (973, 558). The server gives the click to whatever window is on top there. The last
// argument of the XTest calls is a delay, and CurrentTime is 0, so there is none.
void XSession::Click(WindowId window, int x, int y) {
  const Geometry geometry = GeometryOf(window);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), geometry.x + x, geometry.y + y,
                       CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  Check("clicking with XTest");
}

void XSession::MovePointer(int x, int y) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  Check("moving the pointer with XTest");
}

// The key goes to the window with the keyboard focus. No modifier is pressed along with it, so on
// a usual layout "A" presses the same key as "a".
void XSession::PressKey(const std::string& keysymName, milliseconds held) {
  const KeySym keysym = XStringToKeysym(keysymName.c_str());
  const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display_, keysym);
  if (keycode == 0) Fail("no key for keysym " + keysymName);
  XTestFakeKeyEvent(display_, keycode, True, CurrentTime);
  if (held > milliseconds(0)) {
    // Without the flush the press could wait in Xlib's buffer during the sleep and reach the
    // server together with the release.
    XFlush(display_);
    std::this_thread::sleep_for(held);
  }
  XTestFakeKeyEvent(display_, keycode, False, CurrentTime);
  Check("pressing a key with XTest");
}

// Asks as a window manager does, and the program decides what to do; returning does not mean the
// window is gone.
void XSession::Close(WindowId window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  Check("sending WM_DELETE_WINDOW");
}

}  // namespace xdriver
