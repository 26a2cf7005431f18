#pragma once

namespace posix {

// Opens each of standard input, output and error that the process was started without on
// /dev/null. Until then the first file or socket the process opens takes the lowest free number,
// 0, 1 or 2, and whatever is later written to standard output or error lands in it: a warning
// written into the window system's connection corrupts its protocol stream.
void OpenStandardDescriptors();

}  // namespace posix
