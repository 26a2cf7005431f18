// Writing the results: whole or not at all, and never over a file that was not meant to go.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Written piece by piece, the bytes are on disk as they come, in a temporary file that becomes the
// output only when committed.
TEST_F(OutputFile, GrowsOnDiskUnderATemporaryNameUntilCommitted) {
  Put(Path("a.gif"), "keep");
  const std::vector<std::uint8_t> piece(1000, 'x');
  {
    ::OutputFile output(Path("a.gif"), true);
    for (int i = 0; i < 300; ++i) output.Write(piece);
    const std::vector<std::string> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].rfind(".a.gif.", 0), 0u) << entries[0];
    EXPECT_GE(fs::file_size(directory_ / entries[0]), 200'000u) << "held in memory";
    EXPECT_EQ(Contents(Path("a.gif")), "keep");
    output.Commit();
    EXPECT_EQ(output.Written(), 300'000u);
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.gif"});
  EXPECT_EQ(fs::file_size(Path("a.gif")), 300'000u);

  {
    ::OutputFile abandoned(Path("b.gif"), false);
    abandoned.Write(piece);
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.gif"}) << "an output given up leaves nothing";
}

// A reader that goes away, such as head, is named as the reason; the write does not kill the
// process by SIGPIPE.
TEST_F(OutputFile, AReaderThatGoesAwayIsNamedAsTheReason) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ::OutputFile output(fifo, false);
  output.Write(std::vector<std::uint8_t>(100, 'x'));
  ::close(reader);
  try {
    output.Commit();
    ADD_FAILURE() << "written to a pipe nobody reads";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find(fifo + ": its reader has gone (0 bytes were written"),
              std::string::npos)
        << error.what();
  }
  std::signal(SIGPIPE, previous);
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
