#include <QApplication>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"
#include "platform/backends/qt/QtTimerSource.h"
#include "platform/backends/qt/QtWidgetSet.h"
#include "platform/os/posix/DescriptorLimit.h"
#include "platform/os/posix/StandardDescriptors.h"
#include "platform/os/posix/UnixSocket.h"
#include "platform/os/x11/X11Server.h"

namespace widgetset {

namespace {

// Seen here: the window comes with 9 on X11 without a session bus, and Qt aborts with 8. The rest
// is room for the session and accessibility buses, an input method, and the fonts, plugins and
// icons opened on the way.
constexpr unsigned kWindowSystemDescriptors = 32;

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return value;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Why no Wayland compositor can be reached, if none can: it listens on the socket that
// WAYLAND_DISPLAY names, wayland-0 without it, in XDG_RUNTIME_DIR unless the name is a path.
std::optional<std::string> NoCompositor() {
  const std::optional<std::string> name = Variable("WAYLAND_DISPLAY");
  const std::string said =
      name ? "WAYLAND_DISPLAY is " + Quoted(*name) : std::string("WAYLAND_DISPLAY is not set");
  const std::string socketName = name.value_or("wayland-0");
  std::string path = socketName;
  if (!socketName.starts_with('/')) {
    const std::optional<std::string> runtime = Variable("XDG_RUNTIME_DIR");
    if (!runtime) return said + " and XDG_RUNTIME_DIR, where its socket would be, is not set";
    path = *runtime + "/" + socketName;
  }
  if (posix::Listening(path)) return std::nullopt;
  return said + " and no Wayland compositor listens on " + path;
}

// The platforms Qt will try, in order; empty for its default, which on this system is X11 or
// Wayland. A name may carry options after a colon.
std::vector<std::string> PlatformsToTry() {
  std::vector<std::string> names;
  const std::string list = Variable("QT_QPA_PLATFORM").value_or("");
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    const std::string entry = list.substr(start, end - start);
    if (!entry.empty()) names.push_back(entry.substr(0, entry.find(':')));
    start = end + 1;
  }
  return names;
}

// The platform to start Qt on: the first one that Qt will try whose display is there, or why
// none is. `noXServer` says why none can be reached for X11. A platform that needs no display
// (offscreen, vnc, ...) or that is unknown here is left to Qt.
struct DisplayLookup {
  std::optional<std::string> platform;
  std::string missing;
};
DisplayLookup LookForDisplay(const std::function<std::optional<std::string>()>& noXServer) {
  std::vector<std::string> platforms = PlatformsToTry();
  const bool named = !platforms.empty();
  if (!named) platforms = {"xcb", "wayland"};
  std::string reasons;
  for (const std::string& platform : platforms) {
    std::optional<std::string> missing;
    if (platform == "xcb") {
      missing = noXServer();
    } else if (platform.starts_with("wayland")) {
      missing = NoCompositor();
    }
    if (!missing) return {platform, ""};
    reasons += (reasons.empty() ? "" : "; ") + *missing;
  }
  return {std::nullopt,
          "no display to show the window on" +
              (named ? " (QT_QPA_PLATFORM is " + Quoted(*Variable("QT_QPA_PLATFORM")) + ")" : "") +
              ": " + reasons};
}

[[noreturn]] void EndStartUp(const std::string& line) {
  std::fprintf(stderr, "fourbars: %s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Workaround(Qt 6.4 D-Bus): when Qt cannot start a thread, its D-Bus connection manager waits
// for ever for the thread it asked for. The accessibility bridge asks for the session bus when
// the button gets its text, so under `ulimit -v 100000` the program hung there with its window
// blank (gdb: QSemaphore::acquire under QDBusConnection::sessionBus, after Qt's warning
// "QThread::start: Thread creation error"). The program's own code starts no thread and cannot go
// on without Qt's, so that warning ends it, whether accessibility is in use or not.
std::optional<std::string> ThreadNotStarted(const QString& text) {
  static const QString failed = QStringLiteral("QThread::start: Thread creation error");
  if (!text.startsWith(failed)) return std::nullopt;
  return "the window system could not start a thread" + text.mid(failed.size()).toStdString() +
         "; the address space (ulimit -v) or the number of processes (ulimit -u) allowed may be "
         "too small";
}

// What the Qt backend sees to before QApplication exists and while it is being made.
// Workaround(Qt): Qt offers no way to fail gracefully there: when none of the platform plugins it
// tries can start, it ends the process with abort() after a message that names no cause
// (QT_QPA_PLATFORM=xcb DISPLAY=:99 with no server there, under Qt's own start-up). So the display
// that the platforms named by QT_QPA_PLATFORM (or, without it, X11 or Wayland) need is looked for
// first, and what that cannot foresee (a platform that does not exist or will not load) ends the
// program through a fatal-message handler, in one line and with exit code 1 either way.
class QtStartUp {
 public:
  // Opens the standard descriptors the process lacks; short of descriptors or without a display
  // ends the program.
  QtStartUp() {
    posix::OpenStandardDescriptors();
    // Short of descriptors, Qt hangs waiting for the X server's first reply or aborts.
    if (const std::optional<std::string> tooFew =
            posix::MakeRoomForDescriptors(kWindowSystemDescriptors, "the window system")) {
      EndStartUp(*tooFew);
    }
    const DisplayLookup display = LookForDisplay([this] { return NoXServer(); });
    if (!display.platform) EndStartUp(display.missing);
    // Unless the user names the platforms, Qt is told the one found, X11 first, also in a Wayland
    // session, where Xwayland keeps the window's declared place that a Wayland compositor
    // ignores. Left to itself, Qt takes XDG_SESSION_TYPE=wayland for its own Wayland platform and
    // without Qt's Wayland plugin warns on every start that it cannot find it, or on GNOME warns
    // that it ignores the session type; with the platform named it does neither.
    namedPlatforms_ = Variable("QT_QPA_PLATFORM");
    if (!namedPlatforms_) setenv("QT_QPA_PLATFORM", display.platform->c_str(), 1);
    installed_ = this;
    previousHandler_ = qInstallMessageHandler(HoldOrEnd);
  }
  QtStartUp(const QtStartUp&) = delete;
  QtStartUp& operator=(const QtStartUp&) = delete;
  ~QtStartUp() {
    qInstallMessageHandler(previousHandler_);
    installed_ = nullptr;
  }

  // QApplication stands: Qt has its own connection, and its messages go where they went before,
  // those held back first, except the one that means Qt is stuck (ThreadNotStarted).
  void Started() {
    xServer_.reset();
    qInstallMessageHandler(PassOnOrEnd);
    for (const HeldMessage& message : held_) {
      const QMessageLogContext context(
          nullptr, 0, nullptr, message.category.empty() ? nullptr : message.category.c_str());
      qt_message_output(message.type, context, message.text);
    }
    held_.clear();
  }

 private:
  struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
  };

  // Why no X server can be reached, if none can. Workaround(X server): a server whose last client
  // goes resets itself and refuses connections meanwhile (an Xvfb started without -noreset, with
  // no other client, refuses Qt's connection right after the probe's has closed), so the
  // connection that found one stays open until Qt has its own.
  std::optional<std::string> NoXServer() {
    const std::optional<std::string> display = Variable("DISPLAY");
    if (!display) return "DISPLAY is not set";
    xServer_ = x11::X11Server::Connect(*display);
    if (xServer_) return std::nullopt;
    return "DISPLAY is " + Quoted(*display) + " but no X server there accepts a connection";
  }

  // While QApplication is made, Qt's messages are held back: when it fails, they would only come
  // before the one line that says why. Qt's handler is a plain function, so it finds the start-up
  // that holds them through installed_, set while the start-up lives.
  static void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (const std::optional<std::string> failed = ThreadNotStarted(text)) EndStartUp(*failed);
    if (type != QtFatalMsg) {
      installed_->held_.push_back({type, context.category ? context.category : "", text});
      return;
    }
    // The process cannot go on; Qt's state is half made, so nothing of it is torn down.
    std::string line = "the window system could not be started";
    if (const std::optional<std::string>& named = installed_->namedPlatforms_) {
      line += " (QT_QPA_PLATFORM is " + Quoted(*named) + ")";
    } else {
      line += " (on " + Quoted(Variable("QT_QPA_PLATFORM").value_or("")) + ", the display found)";
    }
    // Qt's own message ends with the platforms it has, the one thing in it worth passing on.
    const qsizetype available = text.lastIndexOf(QStringLiteral("Available platform plugins are:"));
    if (available >= 0) line += "; " + text.mid(available).simplified().toStdString();
    EndStartUp(line);
  }

  static void PassOnOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (const std::optional<std::string> failed = ThreadNotStarted(text)) EndStartUp(*failed);
    if (const std::optional<std::string> broken = ConnectionBroken(text)) {
      std::fprintf(stderr, "fourbars: %s\n", broken->c_str());
      std::fflush(stderr);
      return;  // Qt ends the program itself, with exit code 1
    }
    installed_->previousHandler_(type, context, text);
  }

  // Workaround(Qt 6.4 xcb): when its connection to the X server breaks, Qt says "The X11
  // connection broke (error 1). Did the X11 server die?" and ends the program, also when the
  // server lives on and only closed this client's connection, as xkill (XKillClient) has it do.
  // Whether the server still accepts a connection tells the two apart.
  static std::optional<std::string> ConnectionBroken(const QString& text) {
    if (!text.startsWith(QStringLiteral("The X11 connection broke"))) return std::nullopt;
    const std::string display = Variable("DISPLAY").value_or("");
    if (x11::X11Server::Connect(display)) {
      return "the X server at DISPLAY " + Quoted(display) +
             " closed the program's connection (another X client, such as xkill, ended it)";
    }
    return "the connection to the X server broke, and no X server at DISPLAY " + Quoted(display) +
           " accepts one any more";
  }

  static inline QtStartUp* installed_ = nullptr;
  std::unique_ptr<x11::X11Server> xServer_;
  QtMessageHandler previousHandler_ = nullptr;
  std::optional<std::string> namedPlatforms_;  // QT_QPA_PLATFORM as the user set it
  std::vector<HeldMessage> held_;
};

}  // namespace

}  // namespace widgetset

// The Qt backend's start-up: the display looked for, Qt started, and the application on Qt's
// widgets and timer source.
struct Platform::Parts {
  // The program reads no command line: Qt is given the program's name only.
  int argc = 1;
  char* argv[2];
  widgetset::QtStartUp startUp;  // before Qt, which it makes ready to start
  QApplication qt;
  widgetset::QtWidgetSet widgets;
  widgetset::QtTimerSource timers;
  TApplication application{widgets, timers};

  explicit Parts(char* programName) : argv{programName, nullptr}, qt(argc, argv) {
    startUp.Started();
  }
};

Platform::Platform(int argc, char* argv[])
    : parts_(std::make_unique<Parts>(argc > 0 ? argv[0] : const_cast<char*>("fourbars"))) {
  ::Application = &parts_->application;
}

Platform::~Platform() {
  ::Application = nullptr;
}
