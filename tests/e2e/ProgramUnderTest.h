#pragma once

#include <cstdlib>
#include <string>

// The program built beside these tests, or another copy of it named by FOURBARS_PROGRAM, such as
// one installed from the package.
inline std::string ProgramUnderTest() {
  const char* other = std::getenv("FOURBARS_PROGRAM");
  return other != nullptr && *other != '\0' ? other : FOURBARS_PROGRAM;
}
