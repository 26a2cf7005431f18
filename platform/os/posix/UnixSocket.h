#pragma once

#include <string>

namespace posix {

// Whether a server accepts connections on the Unix-domain stream socket at `path`; the trial
// connection is closed at once.
bool Listening(const std::string& path);

}  // namespace posix
