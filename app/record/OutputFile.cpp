#include "app/record/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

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

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::string directory = DirectoryOf(path);
  std::string temporary = directory + "." + path.substr(directory.size()) + ".XXXXXX";
  std::vector<char> pattern(temporary.begin(), temporary.end());
  pattern.push_back('\0');
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) Fail(path, "cannot be written", errno);
  temporary = pattern.data();

  // mkstemp makes the file private; the result gets the permissions a new file would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  int error = ::fchmod(fd, 0666 & ~mask) != 0 ? errno : 0;
  if (error == 0) error = WriteAll(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    Fail(path, "write failed", error);
  }
}

}  // namespace

void CheckWritable(const std::string& path, bool replace) {
  TargetOf(path, replace);
}

void WriteOutput(const std::string& path, std::span<const std::uint8_t> bytes, bool replace) {
  switch (TargetOf(path, replace)) {
    case Target::StandardOutput:
      if (const int error = WriteAll(STDOUT_FILENO, bytes)) {
        Fail("standard output", "write failed", error);
      }
      return;
    case Target::Stream: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) Fail(path, "cannot be written", errno);
      int error = WriteAll(fd, bytes);
      if (::close(fd) != 0 && error == 0) error = errno;
      if (error != 0) Fail(path, "write failed", error);
      return;
    }
    case Target::File:
      WriteFile(path, bytes);
      return;
  }
}
