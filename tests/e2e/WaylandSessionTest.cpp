// The real program in Wayland sessions, on a private headless weston: with an X server beside the
// compositor it takes X11, where the window keeps its declared place, and says nothing; without
// one, or when the user names Wayland, it shows its window to the compositor under the desktop
// entry's name as its app id.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/ProgramUnderTest.h"
#include "tests/platform/CaseName.h"
#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/XDriver.h"

namespace {

using xdriver::Clock;
using xdriver::milliseconds;

constexpr const char* kSocket = "wayland-fourbars-test";

bool Accepts(const std::filesystem::path& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Weston without a screen, listening on kSocket in `runtime`; stopped when this goes away.
class PrivateWeston {
 public:
  explicit PrivateWeston(const std::filesystem::path& runtime) {
    std::vector<std::string> environment =
        xdriver::Without(xdriver::EnvironmentFor(""), {"DISPLAY", "WAYLAND_DISPLAY"});
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    weston_.emplace(
        "weston",
        std::vector<std::string>{"--backend=headless-backend.so", "--shell=kiosk-shell.so",
                                 "--no-config", std::string("--socket=") + kSocket},
        environment, true);
    const auto deadline = Clock::now() + milliseconds(10000);
    while (!Accepts(runtime / kSocket)) {
      if (!weston_->Running() || Clock::now() >= deadline) {
        throw std::runtime_error("weston did not listen on " + (runtime / kSocket).string() +
                                 " within 10 s (are weston and its headless backend installed?)");
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  ~PrivateWeston() { weston_->Terminate(milliseconds(3000)); }
  PrivateWeston(const PrivateWeston&) = delete;
  PrivateWeston& operator=(const PrivateWeston&) = delete;

 private:
  std::optional<xdriver::ChildProcess> weston_;
};

struct Session {
  const char* name;
  std::vector<std::string> variables;  // besides XDG_RUNTIME_DIR and WAYLAND_DISPLAY
  bool xServer;                        // whether DISPLAY names a private X server
  bool onX11;                          // where the window should come
};
void PrintTo(const Session& c, std::ostream* out) {
  *out << c.name;
}

class WaylandSessionTest : public testing::TestWithParam<Session> {
 protected:
  std::string Stderr() const {
    std::ifstream file(stderr_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // What the program wrote on standard error besides the Wayland protocol's log.
  std::string Said() const {
    std::istringstream text(Stderr());
    std::string said;
    for (std::string line; std::getline(text, line);) {
      if (!line.starts_with('[')) said += line + "\n";
    }
    return said;
  }

  xdriver::TempDir runtime_;
  std::filesystem::path stderr_ = runtime_.Path() / "stderr.txt";
  PrivateWeston weston_{runtime_.Path()};
};

TEST_P(WaylandSessionTest, StartsQuietlyWhereTheSessionWantsIt) {
  const Session& c = GetParam();
  std::vector<std::string> environment = xdriver::Without(
      xdriver::EnvironmentFor(""), {"DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR",
                                    "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "WAYLAND_DEBUG"});
  environment.push_back("XDG_RUNTIME_DIR=" + runtime_.Path().string());
  environment.push_back(std::string("WAYLAND_DISPLAY=") + kSocket);
  // The requests the program makes to the compositor, logged on its standard error.
  environment.push_back("WAYLAND_DEBUG=1");
  for (const std::string& variable : c.variables) environment.push_back(variable);
  std::optional<xdriver::PrivateXServer> server;
  std::optional<xdriver::XSession> x;
  if (c.xServer) {
    environment.push_back("DISPLAY=" + server.emplace().DisplayName());
    x.emplace(server->DisplayName());
  }
  xdriver::ChildProcess program(
      "/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", ProgramUnderTest(), stderr_.string()}, environment);

  if (c.onX11) {
    const xdriver::WindowId window =
        x->WaitForWindow(fourbars_window::kTitle, milliseconds(15000), &program);
    const xdriver::Geometry geometry = x->GeometryOf(window);
    EXPECT_EQ(geometry.x, fourbars_window::kLeft);
    EXPECT_EQ(geometry.y, fourbars_window::kTop);
    x->Close(window);
    EXPECT_EQ(program.WaitForExit(milliseconds(10000)), 0);
    EXPECT_EQ(Stderr(), "") << "the program spoke to the compositor or warned";
    return;
  }
  const auto deadline = Clock::now() + milliseconds(15000);
  while (Stderr().find(".set_app_id(") == std::string::npos) {
    ASSERT_TRUE(program.Running()) << "the program ended before it showed its window: " << Stderr();
    ASSERT_LT(Clock::now(), deadline) << "no app id sent within 15 s: " << Stderr();
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_NE(Stderr().find(".set_app_id(\"" FOURBARS_APP_ID "\")"), std::string::npos)
      << "the compositor should know the window by the desktop entry's name: " << Stderr();
  EXPECT_NE(Stderr().find(".set_title(\"Form1\")"), std::string::npos) << Stderr();
  EXPECT_EQ(Said(), "");
  program.Terminate(milliseconds(5000));
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, WaylandSessionTest,
    testing::Values(Session{"WaylandWithAnXServer", {"XDG_SESSION_TYPE=wayland"}, true, true},
                    // Qt on its own ignores the session type there, and says so.
                    Session{"GnomeWaylandWithAnXServer",
                            {"XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=GNOME"},
                            true,
                            true},
                    Session{"WaylandAlone", {"XDG_SESSION_TYPE=wayland"}, false, false},
                    // The user's choice holds, though X11 would keep the window's place.
                    Session{"WaylandNamedByTheUser",
                            {"XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM=wayland"},
                            true,
                            false}),
    testing_support::CaseName());

}  // namespace
