// fourbars-record ended by a signal part of the way through: the output appears whole or not at
// all, nothing else is left beside it, and the exit status names the signal.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/CaseName.h"
#include "tools/xdriver/XDriver.h"

namespace {

namespace fs = std::filesystem;
using xdriver::milliseconds;

std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The size of the temporary file beside out.gif, 0 while there is none.
std::uintmax_t TemporaryFileSize(const fs::path& directory) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::error_code gone;
    if (entry.path().filename().string().starts_with(".out.gif.")) {
      const std::uintmax_t size = fs::file_size(entry.path(), gone);
      return gone ? 0 : size;
    }
  }
  return 0;
}

// Waits until the recorder has written more than `size` bytes to the temporary file beside
// out.gif.
bool WaitForTheTemporaryFileToPass(std::uintmax_t size, const fs::path& directory,
                                   xdriver::ChildProcess& recorder) {
  const auto deadline = xdriver::Clock::now() + milliseconds(20000);
  while (xdriver::Clock::now() < deadline && recorder.Running()) {
    if (TemporaryFileSize(directory) > size) return true;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return false;
}

struct Interruption {
  const char* name;
  int signal;
  // Whether it comes once the frames are being written, or as soon as the recorder is started,
  // whatever it is doing by then.
  bool whileWriting;
};
void PrintTo(const Interruption& c, std::ostream* out) {
  *out << c.name;
}

class InterruptedRecordingTest : public testing::TestWithParam<Interruption> {};

TEST_P(InterruptedRecordingTest, LeavesTheOldFileAsItWasAndNothingElse) {
  const Interruption& c = GetParam();
  xdriver::TempDir directory;
  const fs::path output = directory.Path() / "out.gif";
  std::ofstream(output) << "keep";
  // Long enough to be written for a few seconds: the signal comes before the end.
  xdriver::ChildProcess recorder(FOURBARS_RECORD,
                                 {"--cycles", "10", "--force", "-o", output.string()},
                                 xdriver::EnvironmentFor(""), true);
  if (c.whileWriting) {
    ASSERT_TRUE(WaitForTheTemporaryFileToPass(0, directory.Path(), recorder))
        << "no frames written; the recorder's files: "
        << testing::PrintToString(Entries(directory.Path()));
  }
  ::kill(recorder.Pid(), c.signal);
  const std::optional<int> code = recorder.WaitForExit(milliseconds(10000));
  ASSERT_TRUE(code.has_value()) << "still running 10 s after the signal";
  EXPECT_EQ(*code, 128 + c.signal);
  EXPECT_EQ(Entries(directory.Path()), std::vector<std::string>{"out.gif"});
  EXPECT_EQ(Contents(output), "keep");
}

INSTANTIATE_TEST_SUITE_P(Record, InterruptedRecordingTest,
                         testing::Values(Interruption{"InterruptWhileWriting", SIGINT, true},
                                         Interruption{"TerminateWhileWriting", SIGTERM, true},
                                         Interruption{"HangUpWhileWriting", SIGHUP, true},
                                         Interruption{"InterruptAtOnce", SIGINT, false},
                                         Interruption{"TerminateAtOnce", SIGTERM, false},
                                         Interruption{"HangUpAtOnce", SIGHUP, false}),
                         testing_support::CaseName());

// Started under nohup, the recorder goes on through a hang-up as nohup means it to.
TEST(InterruptedRecording, AHangUpIgnoredAtStartStaysIgnored) {
  xdriver::TempDir directory;
  const fs::path output = directory.Path() / "out.gif";
  xdriver::ChildProcess recorder(
      "/bin/sh",
      {"-c", "trap '' HUP; exec \"$0\" --cycles 10 -o \"$1\"", FOURBARS_RECORD, output.string()},
      xdriver::EnvironmentFor(""), true);
  ASSERT_TRUE(WaitForTheTemporaryFileToPass(0, directory.Path(), recorder));
  ::kill(recorder.Pid(), SIGHUP);
  // The file goes on growing, by more than the buffer that is written at once.
  EXPECT_TRUE(WaitForTheTemporaryFileToPass(TemporaryFileSize(directory.Path()) + 64 * 1024,
                                            directory.Path(), recorder))
      << "ended by an ignored hang-up";
  ::kill(recorder.Pid(), SIGTERM);
  EXPECT_EQ(recorder.WaitForExit(milliseconds(10000)), 128 + SIGTERM);
  EXPECT_TRUE(Entries(directory.Path()).empty());
}

}  // namespace
