// The real program under Valgrind's memcheck on a private Xvfb server, from start through one full
// cycle of the animation to the close: no memory error and no leak of our own. What the toolkit's
// libraries do of that kind is suppressed in valgrind.supp, each entry with its reason.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/XDriver.h"

namespace {

using namespace fourbars_window;
using xdriver::Clock;
using xdriver::milliseconds;

std::string Slurp(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The figure after `label` in the last summary line that has it, such as the 3 of
// "definitely lost: 3 bytes in 1 blocks"; empty when there is no such line.
std::optional<long long> Figure(const std::string& log, const std::string& label) {
  const std::regex line(label + " ([0-9,]+)");
  std::optional<long long> figure;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
       ++it) {
    std::string digits = (*it)[1];
    std::erase(digits, ',');
    figure = std::stoll(digits);
  }
  return figure;
}

TEST(Memcheck, OneFullCycleFromStartToCloseHasNoErrorAndNoLeakOfOurOwn) {
  const std::string log =
      testing::TempDir() + "fourbars-memcheck-" + std::to_string(getpid()) + ".log";
  std::remove(log.c_str());
  xdriver::PrivateXServer server;
  xdriver::XSession x(server.DisplayName());
  xdriver::ChildProcess valgrind(
      "valgrind",
      {"--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect",
       "--errors-for-leak-kinds=definite", "--error-exitcode=99", "--child-silent-after-fork=yes",
       "--num-callers=40", "--suppressions=" VALGRIND_SUPPRESSIONS, "--log-file=" + log,
       FOURBARS_PROGRAM},
      xdriver::EnvironmentFor(server.DisplayName()));

  // Valgrind gives up at start on what it cannot read (such as debug information in a newer
  // format than it knows); its reason is in the log.
  xdriver::WindowId window = 0;
  try {
    window = x.WaitForWindow(kTitle, milliseconds(90'000), &valgrind);
  } catch (const std::runtime_error& error) {
    FAIL() << error.what() << "; valgrind's log:\n" << Slurp(log);
  }
  const auto frame = [&] {
    return ReadFrame(x.Grab(window, kPaintLeft, kPaintTop, kPaintSize, kPaintSize));
  };
  // The window is mapped before its first paint; a press before that might go astray.
  const auto painted = Clock::now() + milliseconds(30'000);
  while (!Untouched(x.Grab(window, kPaintLeft, kPaintTop, kPaintSize, kPaintSize))) {
    ASSERT_LT(Clock::now(), painted) << "the paint area never showed the desktop colour";
    std::this_thread::sleep_for(milliseconds(20));
  }
  x.Click(window, kButtonCentreX, kButtonCentreY);

  // The frames that end each phase stay for a second, long enough to be seen however slowly the
  // program runs under memcheck: contracting, expanding, contracting again, and the pause that
  // completes the cycle.
  const Reading ends[] = {
      {Fill::Blue, 15}, {Fill::Amber, -20}, {Fill::Teal, 15}, {Fill::Amber, 15}};
  for (const Reading& end : ends) {
    const auto deadline = Clock::now() + milliseconds(30'000);
    while (frame() != end) {
      ASSERT_LT(Clock::now(), deadline)
          << "the animation did not reach " << NameOf(end.fill) << " " << end.shift;
      std::this_thread::sleep_for(milliseconds(5));
    }
  }
  x.Close(window);
  const std::optional<int> code = valgrind.WaitForExit(milliseconds(90'000));
  ASSERT_TRUE(code.has_value()) << "the program did not end within 90 s of the close";

  const std::string text = Slurp(log);
  const std::optional<long long> errors = Figure(text, "ERROR SUMMARY:");
  const std::optional<long long> definite = Figure(text, "definitely lost:");
  const std::optional<long long> indirect = Figure(text, "indirectly lost:");
  ASSERT_TRUE(errors.has_value()) << "no error summary in " << log;
  std::printf("memcheck: %lld errors; definitely lost %lld bytes, indirectly lost %lld bytes\n",
              *errors, definite.value_or(0), indirect.value_or(0));
  EXPECT_EQ(*code, 0) << "memcheck found errors or a definite leak (exit code " << *code
                      << "); see " << log;
  EXPECT_EQ(*errors, 0) << text;
  EXPECT_EQ(definite.value_or(0), 0) << text;
}

}  // namespace
