// The real program started as a user or a service might start it: without some of its standard
// descriptors, short of descriptors, or without a display it can use.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/ProgramUnderTest.h"
#include "tests/platform/CaseName.h"
#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/XDriver.h"

namespace {

using xdriver::milliseconds;

struct ShellStart {
  const char* name;
  const char* command;  // of the shell that starts the program, "$0"
};
void PrintTo(const ShellStart& c, std::ostream* out) {
  *out << c.name;
}

class ShellStartTest : public testing::TestWithParam<ShellStart> {};

// Without a runtime directory Qt warns on standard error; with that closed, the warning would go
// into whatever the program opened first, such as its connection to the X server. A soft limit
// of descriptors too low for the window system is raised towards the hard one.
TEST_P(ShellStartTest, TheWindowStillComesAndCloses) {
  xdriver::PrivateXServer server;
  xdriver::XSession x(server.DisplayName());
  const std::vector<std::string> environment =
      xdriver::Without(xdriver::EnvironmentFor(server.DisplayName()), {"XDG_RUNTIME_DIR"});
  xdriver::ChildProcess program("/bin/sh", {"-c", GetParam().command, ProgramUnderTest()},
                                environment);
  const xdriver::WindowId window = x.WaitForWindow(fourbars_window::kTitle, milliseconds(15000));
  x.Close(window);
  const std::optional<int> code = program.WaitForExit(milliseconds(10000));
  ASSERT_TRUE(code.has_value()) << "the program did not end within 10 s of the close";
  EXPECT_EQ(*code, 0);
}

INSTANTIATE_TEST_SUITE_P(Started, ShellStartTest,
                         testing::Values(ShellStart{"WithoutStandardInput", "exec \"$0\" <&-"},
                                         ShellStart{"WithoutStandardOutput", "exec \"$0\" >&-"},
                                         ShellStart{"WithoutStandardError", "exec \"$0\" 2>&-"},
                                         // Qt used to abort with a core in its event loop's set-up.
                                         ShellStart{"WithASoftLimitOfSixDescriptors",
                                                    "ulimit -S -n 6; exec \"$0\""}),
                         testing_support::CaseName());

// A display number that no X server on this machine serves.
std::string UnservedDisplay() {
  for (int number = 4000;; ++number) {
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) &&
        !std::filesystem::exists("/tmp/.X" + n + "-lock")) {
      return ":" + n;
    }
  }
}

struct StartUpRefusal {
  const char* name;
  // Set besides an empty runtime directory; DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are
  // not set unless given here.
  std::vector<std::string> variables;
  // What the one line must say, "RUNTIME" standing for the runtime directory.
  std::vector<std::string> says;
  // What the shell does before it starts the program.
  std::string before = "";
  // Whether DISPLAY names a private X server.
  bool xServer = false;
};
void PrintTo(const StartUpRefusal& c, std::ostream* out) {
  *out << c.name;
}

class StartUpRefusalTest : public testing::TestWithParam<StartUpRefusal> {};

// AddressSanitizer reserves terabytes of address space for its shadow memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceReserved = true;
#else
constexpr bool kAddressSpaceReserved = false;
#endif

TEST_P(StartUpRefusalTest, SaysWhatIsMissingInOneLineAndEndsWithCodeOne) {
  const StartUpRefusal& c = GetParam();
  if (kAddressSpaceReserved && c.before.starts_with("ulimit -v")) {
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  }
  xdriver::TempDir runtime;
  const std::filesystem::path stderrFile = runtime.Path() / "stderr.txt";
  std::vector<std::string> environment = xdriver::Without(
      xdriver::EnvironmentFor(""), {"DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"});
  environment.push_back("XDG_RUNTIME_DIR=" + runtime.Path().string());
  for (const std::string& variable : c.variables) environment.push_back(variable);
  std::optional<xdriver::PrivateXServer> server;
  if (c.xServer) environment.push_back("DISPLAY=" + server.emplace().DisplayName());
  xdriver::ChildProcess program("/bin/sh",
                                {"-c", "exec 2>\"$1\"; shift; " + c.before + "exec \"$0\" \"$@\"",
                                 ProgramUnderTest(), stderrFile.string()},
                                environment);
  const std::optional<int> code = program.WaitForExit(milliseconds(10000));

  std::ifstream file(stderrFile);
  std::stringstream text;
  text << file.rdbuf();
  const std::string line = text.str();
  ASSERT_TRUE(code.has_value()) << "still running after 10 s; stderr: " << line;
  EXPECT_EQ(*code, 1) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_TRUE(line.starts_with("fourbars: ")) << line;
  for (std::string said : c.says) {
    if (const auto at = said.find("RUNTIME"); at != std::string::npos) {
      said.replace(at, 7, runtime.Path().string());
    }
    EXPECT_NE(line.find(said), std::string::npos) << "should say " << said << ": " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Started, StartUpRefusalTest,
    testing::Values(
        StartUpRefusal{"DisplayNotSet",
                       {},
                       {"DISPLAY is not set",
                        "WAYLAND_DISPLAY is not set and no Wayland compositor listens on "
                        "RUNTIME/wayland-0"}},
        StartUpRefusal{"NoXServerAtTheDisplay",
                       {"DISPLAY=" + UnservedDisplay()},
                       {"DISPLAY is \"" + UnservedDisplay() + "\" but no X server there accepts"}},
        StartUpRefusal{"X11WithoutDisplay", {"QT_QPA_PLATFORM=xcb"}, {"DISPLAY is not set"}},
        // The program takes no arguments, Qt's own among them, as its manual page says.
        StartUpRefusal{"ArgumentsIgnored",
                       {},
                       {"DISPLAY is not set"},
                       "set -- --help -platform offscreen -display :0; "},
        StartUpRefusal{"WaylandWithoutCompositor",
                       {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-7"},
                       {"QT_QPA_PLATFORM is \"wayland\"",
                        "WAYLAND_DISPLAY is \"wayland-7\" and no Wayland compositor listens on "
                        "RUNTIME/wayland-7"}},
        StartUpRefusal{"PlatformThatDoesNotExist",
                       {"QT_QPA_PLATFORM=nosuch"},
                       {"QT_QPA_PLATFORM is \"nosuch\"", "xcb", "offscreen"}},
        // A hard limit that leaves too few descriptors: the program used to wait for ever for
        // the X server's first reply (9), abort with a core (6), or blame the display (5).
        StartUpRefusal{"HardLimitOfNineDescriptors",
                       {},
                       {"only 9 file descriptors may be open (ulimit -n) and the window system "
                        "needs at least 32"},
                       "ulimit -n 9; ",
                       true},
        StartUpRefusal{"HardLimitOfSixDescriptors",
                       {},
                       {"only 6 file descriptors may be open"},
                       "ulimit -n 6; ",
                       true},
        StartUpRefusal{"HardLimitOfFiveDescriptors",
                       {},
                       {"only 5 file descriptors may be open"},
                       "ulimit -n 5; ",
                       true},
        // Too little address space for a thread of Qt's: the program used to wait for ever for
        // the session bus's thread when the button got its text.
        StartUpRefusal{"AddressSpaceTooSmallForAThread",
                       {},
                       {"the window system could not start a thread (Resource temporarily "
                        "unavailable)"},
                       "ulimit -v 100000; ",
                       true}),
    testing_support::CaseName());

}  // namespace
