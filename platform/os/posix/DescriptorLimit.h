#pragma once

#include <optional>
#include <string>

namespace posix {

// Makes room for the `needed` open file descriptors that `user` (such as "the window system")
// needs. A soft limit lower than the hard one is only a
// default of whoever started the process, so it is raised towards the hard limit, though not
// past 1024: select(), which some libraries still use, cannot watch a descriptor numbered from
// 1024 on. Returns what is wrong, in words, when even the hard limit leaves fewer than `needed`.
std::optional<std::string> MakeRoomForDescriptors(unsigned needed, const std::string& user);

}  // namespace posix
