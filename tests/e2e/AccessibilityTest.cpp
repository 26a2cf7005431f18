// The real program as a screen reader meets it: its accessible tree read over AT-SPI on a private
// session bus, and the button pressed through its accessible action, which must start the
// animation that the X server then shows.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/FrameFollower.h"
#include "tests/e2e/ProgramUnderTest.h"
#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/XDriver.h"

namespace {

using namespace fourbars_window;

using xdriver::milliseconds;

std::string Contents(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class Accessibility : public testing::Test {
 protected:
  Accessibility() {
    environment_ = xdriver::Without(xdriver::EnvironmentFor(server_.DisplayName()),
                                    {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"});
    environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_.Address());
    environment_.push_back("XDG_RUNTIME_DIR=" + dir_.Path().string());
  }

  struct ClientResult {
    std::optional<int> code;
    std::string out;
    std::string err;
  };

  // Runs the AT-SPI client with these arguments on the private buses.
  ClientResult Client(const std::vector<std::string>& arguments) {
    const std::filesystem::path out = dir_.Path() / "client.out";
    const std::filesystem::path err = dir_.Path() / "client.err";
    std::vector<std::string> shellArguments{
        "-c", "out=$1 err=$2; shift 2; exec \"$0\" \"$@\" >\"$out\" 2>\"$err\"", ATSPI_CLIENT,
        out.string(), err.string()};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    xdriver::ChildProcess client("/bin/sh", shellArguments, environment_);
    const std::optional<int> code = client.WaitForExit(milliseconds(20000));
    return {code, Contents(out), Contents(err)};
  }

  xdriver::TempDir dir_;
  xdriver::PrivateSessionBus bus_;
  xdriver::PrivateXServer server_;
  xdriver::XSession x_{server_.DisplayName()};
  std::vector<std::string> environment_;
};

// A screen reader switches accessibility on for the session before the program starts; the
// program then offers its window as a frame named by its title, the paint area as a named
// animation, and the button with its Press action.
TEST_F(Accessibility, TheWindowIsAFrameAndItsButtonsPressStartsTheAnimation) {
  const ClientResult enabled = Client({"enable"});
  ASSERT_EQ(enabled.code, 0) << "could not switch accessibility on: " << enabled.err;

  xdriver::ChildProcess program(ProgramUnderTest(), {}, environment_);
  const xdriver::WindowId window = x_.WaitForWindow(kTitle, milliseconds(15000), &program);
  FrameFollower follower(x_, window, kDesktop);
  ASSERT_NO_FATAL_FAILURE(follower.WaitUntilPainted());

  const ClientResult tree = Client({"tree", std::to_string(program.Pid())});
  ASSERT_EQ(tree.code, 0) << tree.err;
  EXPECT_EQ(tree.out,
            "application \"fourbars\"\n"
            "  frame \"Form1\"\n"
            "    animation \"Four-bar figures\"\n"
            "    push button \"Button1\" [Press, SetFocus]\n");

  EXPECT_TRUE(Untouched(follower.PaintArea())) << "the tree was read, yet the paint area changed";
  const ClientResult pressed = Client({"do", std::to_string(program.Pid()), "Button1", "Press"});
  ASSERT_EQ(pressed.code, 0) << pressed.err;
  ASSERT_NO_FATAL_FAILURE(follower.FollowUntil(15, milliseconds(5000)));

  x_.Close(window);
  EXPECT_EQ(program.WaitForExit(milliseconds(10000)), 0);
}

}  // namespace
