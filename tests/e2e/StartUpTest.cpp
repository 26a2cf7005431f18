// The real program started as a user or a service might start it: without some of its standard
// descriptors, or without a display it can use.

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

struct ClosedDescriptor {
  const char* name;
  const char* redirection;  // for the shell that starts the program
};
void PrintTo(const ClosedDescriptor& c, std::ostream* out) {
  *out << c.name;
}

class ClosedDescriptorTest : public testing::TestWithParam<ClosedDescriptor> {};

// Without a runtime directory Qt warns on standard error; with that closed, the warning would go
// into whatever the program opened first, such as its connection to the X server.
TEST_P(ClosedDescriptorTest, TheWindowStillComesAndCloses) {
  xdriver::PrivateXServer server;
  xdriver::XSession x(server.DisplayName());
  const std::vector<std::string> environment =
      xdriver::Without(xdriver::EnvironmentFor(server.DisplayName()), {"XDG_RUNTIME_DIR"});
  xdriver::ChildProcess program(
      "/bin/sh", {"-c", std::string("exec \"$0\" ") + GetParam().redirection, ProgramUnderTest()},
      environment);
  const xdriver::WindowId window = x.WaitForWindow(fourbars_window::kTitle, milliseconds(15000));
  x.Close(window);
  const std::optional<int> code = program.WaitForExit(milliseconds(10000));
  ASSERT_TRUE(code.has_value()) << "the program did not end within 10 s of the close";
  EXPECT_EQ(*code, 0);
}

INSTANTIATE_TEST_SUITE_P(Started, ClosedDescriptorTest,
                         testing::Values(ClosedDescriptor{"WithoutStandardInput", "<&-"},
                                         ClosedDescriptor{"WithoutStandardOutput", ">&-"},
                                         ClosedDescriptor{"WithoutStandardError", "2>&-"}),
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

struct NoDisplay {
  const char* name;
  // Set besides an empty runtime directory; DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are
  // not set unless given here.
  std::vector<std::string> variables;
  // What the one line must say, "RUNTIME" standing for the runtime directory.
  std::vector<std::string> says;
};
void PrintTo(const NoDisplay& c, std::ostream* out) {
  *out << c.name;
}

class NoDisplayTest : public testing::TestWithParam<NoDisplay> {};

TEST_P(NoDisplayTest, SaysWhatIsMissingInOneLineAndEndsWithCodeOne) {
  const NoDisplay& c = GetParam();
  xdriver::TempDir runtime;
  const std::filesystem::path stderrFile = runtime.Path() / "stderr.txt";
  std::vector<std::string> environment = xdriver::Without(
      xdriver::EnvironmentFor(""), {"DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"});
  environment.push_back("XDG_RUNTIME_DIR=" + runtime.Path().string());
  for (const std::string& variable : c.variables) environment.push_back(variable);
  xdriver::ChildProcess program(
      "/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", ProgramUnderTest(), stderrFile.string()},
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
    Started, NoDisplayTest,
    testing::Values(
        NoDisplay{"DisplayNotSet",
                  {},
                  {"DISPLAY is not set",
                   "WAYLAND_DISPLAY is not set and no Wayland compositor listens on "
                   "RUNTIME/wayland-0"}},
        NoDisplay{"NoXServerAtTheDisplay",
                  {"DISPLAY=" + UnservedDisplay()},
                  {"DISPLAY is \"" + UnservedDisplay() + "\" but no X server there accepts"}},
        NoDisplay{"X11WithoutDisplay", {"QT_QPA_PLATFORM=xcb"}, {"DISPLAY is not set"}},
        NoDisplay{"WaylandWithoutCompositor",
                  {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-7"},
                  {"QT_QPA_PLATFORM is \"wayland\"",
                   "WAYLAND_DISPLAY is \"wayland-7\" and no Wayland compositor listens on "
                   "RUNTIME/wayland-7"}},
        NoDisplay{"PlatformThatDoesNotExist",
                  {"QT_QPA_PLATFORM=nosuch"},
                  {"QT_QPA_PLATFORM is \"nosuch\"", "xcb", "offscreen"}}),
    testing_support::CaseName());

}  // namespace
