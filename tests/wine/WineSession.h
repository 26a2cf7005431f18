#pragma once

// What the tests under Wine share: the settings of a test prefix, the environment of a program
// started in it, a Windows program's answer on its standard output, and the end of the prefix's
// session.

#include <optional>
#include <string>
#include <vector>

#include "tools/xdriver/XDriver.h"

namespace wine_session {

// The Wine loader the tests run Windows programs with.
extern const std::string kWine;

// A test prefix's own settings: no debug output, and no desktop integration (menus and file
// associations in the user's home, Mono, Gecko), as the build's Wine runner has it.
std::vector<std::string> Settings(const std::string& prefix);

// This process's environment for a program of `prefix` on the X server `display`.
std::vector<std::string> Environment(const std::string& display, const std::string& prefix);

// Runs a Windows program to its end and gives its standard output, one line each, without the
// line ends.
std::vector<std::string> OutputOf(const std::string& display, const std::string& prefix,
                                  const std::vector<std::string>& commandLine);

// The rest of the line that starts with `name` and a space.
std::optional<std::string> Fact(const std::vector<std::string>& lines, const std::string& name);

// Waits until the prefix has no program left and its server has gone, which also saves its
// registry to disk; false when something still runs after `timeout`.
bool WaitUntilEnded(const std::string& display, const std::string& prefix,
                    xdriver::milliseconds timeout);

// Ends every program of the prefix at once, then waits for its server to go.
void EndAll(const std::string& display, const std::string& prefix);

}  // namespace wine_session
