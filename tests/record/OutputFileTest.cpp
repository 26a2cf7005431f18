// Writing the results: whole or not at all, and never over a file that was not meant to go.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/record/OutputFile.h"

namespace {

namespace fs = std::filesystem;

class OutputFile : public testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        fs::temp_directory_path() / ("fourbars-record-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string Path(const char* name) const { return (directory_ / name).string(); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path directory_;
  const std::vector<std::uint8_t> bytes_{'G', 'I', 'F', '8', '9', 'a'};
};

TEST_F(OutputFile, WritesANewFileWithOrdinaryPermissionsAndNothingElse) {
  WriteOutput(Path("a.gif"), bytes_, false);
  EXPECT_EQ(Contents(Path("a.gif")), "GIF89a");
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.gif"});
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(Path("a.gif")).permissions()), 0666 & ~mask);
}

TEST_F(OutputFile, AnExistingFileIsReplacedOnlyWhenAskedTo) {
  Put(Path("a.gif"), "keep");
  EXPECT_THROW(CheckWritable(Path("a.gif"), false), OutputError);
  EXPECT_THROW(WriteOutput(Path("a.gif"), bytes_, false), OutputError);
  EXPECT_EQ(Contents(Path("a.gif")), "keep");
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.gif"});

  EXPECT_NO_THROW(CheckWritable(Path("a.gif"), true));
  WriteOutput(Path("a.gif"), bytes_, true);
  EXPECT_EQ(Contents(Path("a.gif")), "GIF89a");
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.gif"});
}

TEST_F(OutputFile, AWriteThatFailsHalfwayLeavesNothingBehind) {
  // A file size limit of one block makes the write fail part of the way through, as a full disk
  // does; the signal the limit raises is ignored so that the write reports it instead.
  Put(Path("old.gif"), "keep");
  const std::vector<std::uint8_t> large(64 * 1024, 'x');
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  std::string message;
  for (const char* name : {"new.gif", "old.gif"}) {
    try {
      WriteOutput(Path(name), large, true);
    } catch (const OutputError& error) {
      failed = true;
      message = error.what();
    }
    EXPECT_TRUE(failed) << name;
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_NE(message.find("write failed"), std::string::npos) << message;
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.gif"});
  EXPECT_EQ(Contents(Path("old.gif")), "keep");
}

TEST_F(OutputFile, PlacesThatCannotBeWrittenAreReported) {
  for (const std::string& path : {Path("missing/a.gif"), directory_.string()}) {
    EXPECT_THROW(CheckWritable(path, true), OutputError) << path;
    EXPECT_THROW(WriteOutput(path, bytes_, true), OutputError) << path;
  }
  // A device is written to as it is: /dev/full refuses every byte.
  if (fs::exists("/dev/full")) {
    EXPECT_THROW(WriteOutput("/dev/full", bytes_, false), OutputError);
  }
  EXPECT_NO_THROW(WriteOutput("/dev/null", bytes_, false));
  EXPECT_TRUE(Entries().empty());
}

}  // namespace
