#include "platform/os/posix/DescriptorLimit.h"

#include <sys/resource.h>

#include <algorithm>

namespace posix {

namespace {

// FD_SETSIZE, the bound of select().
constexpr rlim_t kEnough = 1024;

}  // namespace

std::optional<std::string> MakeRoomForDescriptors(unsigned needed, const std::string& user) {
  rlimit limit{};
  // Without a limit to read there is none to work around.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::nullopt;
  // RLIM_INFINITY is the largest value there is.
  if (limit.rlim_cur < kEnough) {
    rlimit raised = limit;
    raised.rlim_cur = std::min(limit.rlim_max, kEnough);
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur >= needed) return std::nullopt;
  return "only " + std::to_string(limit.rlim_cur) +
         " file descriptors may be open (ulimit -n) and " + user + " needs at least " +
         std::to_string(needed);
}

}  // namespace posix
