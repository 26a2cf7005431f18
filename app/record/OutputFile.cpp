#include "app/record/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Enough for the write calls not to matter, small beside the pictures the recorder holds.
constexpr std::size_t kBufferSize = 64 * 1024;

constexpr int kCleanedUpSignals[] = {SIGINT, SIGTERM, SIGHUP};

[[noreturn]] void Fail(const std::string& path, const std::string& what, int error) {
  throw OutputError(path + ": " + what + ": " + std::strerror(error));
}

// Writes everything or returns the error.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// The path's directory with its trailing slash, or nothing for the current one.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

enum class Target { StandardOutput, Stream, File };

Target TargetOf(const std::string& path, bool replace) {
  if (path == "-") return Target::StandardOutput;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) Fail(path, "cannot be written", errno);
    // A new file: its directory must be there.
    const std::string directory = DirectoryOf(path);
    if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0)
      Fail(path, "cannot be written", errno);
    if (!S_ISDIR(status.st_mode)) Fail(path, "cannot be written", ENOTDIR);
    return Target::File;
  }
  if (S_ISDIR(status.st_mode)) throw OutputError(path + ": is a directory");
  if (!S_ISREG(status.st_mode)) return Target::Stream;
  if (!replace) throw OutputError(path + ": exists; --force replaces it");
  return Target::File;
}

// The temporary files not yet renamed or removed, newest first. Changed only while the cleaned-up
// signals are blocked, so the handler never sees it half changed.
OutputFile::Temporary* pendingTemporaries = nullptr;

// Blocks the cleaned-up signals for its lifetime: what it guards happens whole before a handler
// looks at the temporary files.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kCleanedUpSignals) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

void Forget(OutputFile::Temporary& temporary) {
  for (OutputFile::Temporary** link = &pendingTemporaries; *link != nullptr;
       link = &(*link)->next) {
    if (*link == &temporary) {
      *link = temporary.next;
      break;
    }
  }
  temporary.path.clear();
}

extern "C" void RemoveTemporariesAndEnd(int signal) {
  // Only async-signal-safe calls from here on.
  for (const OutputFile::Temporary* temporary = pendingTemporaries; temporary != nullptr;
       temporary = temporary->next) {
    ::unlink(temporary->path.c_str());
  }
  struct sigaction original {};
  original.sa_handler = SIG_DFL;
  sigemptyset(&original.sa_mask);
  ::sigaction(signal, &original, nullptr);
  // Delivered, with its default action, as soon as the handler returns and unblocks it.
  ::raise(signal);
}

}  // namespace

void CheckWritable(const std::string& path, bool replace) {
  TargetOf(path, replace);
}

OutputFile::OutputFile(const std::string& path, bool replace)
    : path_(path), shownAs_(path == "-" ? "standard output" : path) {
  buffer_.reserve(kBufferSize);
  switch (TargetOf(path, replace)) {
    case Target::StandardOutput:
      fd_ = STDOUT_FILENO;
      return;
    case Target::Stream:
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) Fail("cannot be written", errno);
      ownsFd_ = true;
      return;
    case Target::File:
      break;
  }
  const std::string directory = DirectoryOf(path);
  std::string pattern = directory + "." + path.substr(directory.size()) + ".XXXXXX";
  {
    const SignalsHeld held;
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) Fail("cannot be written", errno);
    ownsFd_ = true;
    temporary_.path = std::move(pattern);
    temporary_.next = pendingTemporaries;
    pendingTemporaries = &temporary_;
  }
  // mkstemp makes the file private; the result gets the permissions a new file would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd_, 0666 & ~mask) != 0) Fail("write failed", errno);
}

OutputFile::~OutputFile() {
  if (ownsFd_) ::close(fd_);
  if (temporary_.path.empty()) return;
  const SignalsHeld held;
  ::unlink(temporary_.path.c_str());
  Forget(temporary_);
}

void OutputFile::Fail(const std::string& what, int error) {
  if (error == EPIPE) {
    throw OutputError(shownAs_ + ": its reader has gone (" + std::to_string(written_) +
                      " bytes were written, the rest was not)");
  }
  ::Fail(shownAs_, what, error);
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) Flush();
  if (bytes.size() >= kBufferSize) {
    if (const int error = WriteAll(fd_, bytes)) Fail("write failed", error);
    written_ += bytes.size();
    return;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void OutputFile::Flush() {
  if (const int error = WriteAll(fd_, buffer_)) Fail("write failed", error);
  written_ += buffer_.size();
  buffer_.clear();
}

void OutputFile::Commit() {
  Flush();
  if (!ownsFd_) return;
  if (!temporary_.path.empty() && ::fsync(fd_) != 0) Fail("write failed", errno);
  ownsFd_ = false;
  if (::close(fd_) != 0) Fail("write failed", errno);
  if (temporary_.path.empty()) return;
  const SignalsHeld held;
  if (::rename(temporary_.path.c_str(), path_.c_str()) != 0) Fail("write failed", errno);
  Forget(temporary_);
}

void WriteOutput(const std::string& path, std::span<const std::uint8_t> bytes, bool replace) {
  OutputFile output(path, replace);
  output.Write(bytes);
  output.Commit();
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction cleanUp {};
  cleanUp.sa_handler = RemoveTemporariesAndEnd;
  sigemptyset(&cleanUp.sa_mask);
  for (const int signal : kCleanedUpSignals) sigaddset(&cleanUp.sa_mask, signal);
  for (const int signal : kCleanedUpSignals) {
    struct sigaction before {};
    ::sigaction(signal, nullptr, &before);
    if (before.sa_handler != SIG_IGN) ::sigaction(signal, &cleanUp, nullptr);
  }
}

void ReportReadersThatGoAway() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}
