#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "-" is standard output. An existing regular file is replaced only when `replace` is set; a
// device or pipe (such as /dev/null) is written to as it is.

// Raises OutputError when `path` is not to be written, before any work is spent on it.
void CheckWritable(const std::string& path, bool replace);

// An output written piece by piece, so that nothing but a small buffer is held in memory. A file
// goes whole or not at all: the bytes go to a temporary file beside it, which Commit flushes to
// disk and renames over it, and which is removed when the output goes away uncommitted or the
// process is ended by one of the signals of RemoveTemporaryFilesOnSignals. Raises OutputError,
// saying why; standard output or a pipe whose reader has gone says so.
class OutputFile {
 public:
  OutputFile(const std::string& path, bool replace);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::span<const std::uint8_t> bytes);
  void Commit();
  std::uint64_t Written() const { return written_; }

  // Where the outputs waiting to be committed are kept, so that a signal handler can reach them
  // without allocating.
  struct Temporary {
    std::string path;
    Temporary* next = nullptr;
  };

 private:
  void Flush();
  [[noreturn]] void Fail(const std::string& what, int error);

  std::string path_;
  std::string shownAs_;  // the path, or "standard output"
  int fd_ = -1;
  bool ownsFd_ = false;
  Temporary temporary_;  // its path is empty for standard output and devices
  std::vector<std::uint8_t> buffer_;
  std::uint64_t written_ = 0;
};

// Writes the bytes whole or not at all, as OutputFile does.
void WriteOutput(const std::string& path, std::span<const std::uint8_t> bytes, bool replace);

// On SIGINT, SIGTERM and SIGHUP the temporary files of uncommitted outputs are removed and the
// process then ends by the signal, as it would have without this, so its status says which one
// ended it. A signal ignored when the program started (as nohup ignores SIGHUP) stays ignored.
void RemoveTemporaryFilesOnSignals();

// Ignores SIGPIPE, so that a reader that goes away is reported by the write that meets it instead
// of killing the process.
void ReportReadersThatGoAway();
