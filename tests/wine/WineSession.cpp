/*
 * Keeps the Wine settings of one prefix in a single list and uses it in two ways: as environment
 * entries for child processes, and as words of an env command for a shell pipe whose output is
 * read back as lines. Facts are then looked up in those lines by name. The session's end goes
 * through wineserver, which finds its prefix by the same environment.
 */
#include "tests/wine/WineSession.h"

#include <stdio.h>

#include <stdexcept>

namespace wine_session {

const std::string kWine = WINE;

std::vector<std::string> Settings(const std::string& prefix) {
  return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all",
          "WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml="};
}

std::vector<std::string> Environment(const std::string& display, const std::string& prefix) {
  // Inherited values of the three names go first, so that each appears once, with this prefix's
  // value.
  std::vector<std::string> environment = xdriver::Without(
      xdriver::EnvironmentFor(display), {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES"});
  const std::vector<std::string> settings = Settings(prefix);
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

namespace {

// A word for the shell, as it is.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // A quote can't stand inside single quotes, so it closes them, adds an escaped quote and
      // reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::vector<std::string> OutputOf(const std::string& display, const std::string& prefix,
                                  const std::vector<std::string>& commandLine) {
  std::string line = "env";
  for (const std::string& setting : Settings(prefix)) line += " " + Quoted(setting);
  line += " " + Quoted("DISPLAY=" + display) + " " + Quoted(kWine);
  for (const std::string& word : commandLine) line += " " + Quoted(word);
  FILE* output = popen(line.c_str(), "r");
  if (output == nullptr) throw std::runtime_error("cannot run " + line);
  std::vector<std::string> lines;
  char buffer[1024];
  while (fgets(buffer, sizeof buffer, output) != nullptr) {
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    lines.push_back(text);
  }
  // The exit status is dropped: a program that fails, or can't be started, shows only in what it
  // printed, perhaps no lines at all.
  pclose(output);
  return lines;
}

std::optional<std::string> Fact(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& line : lines) {
    // The space keeps a name from matching a longer one; with "icon", "icon 32 32" gives "32 32".
    // The first match wins.
    if (line.starts_with(name + " ")) return line.substr(name.size() + 1);
  }
  return {};
}

bool WaitUntilEnded(const std::string& display, const std::string& prefix,
                    xdriver::milliseconds timeout) {
  return xdriver::ChildProcess("wineserver", {"-w"}, Environment(display, prefix), true)
      .WaitForExit(timeout)
      .has_value();
}

void EndAll(const std::string& display, const std::string& prefix) {
  xdriver::ChildProcess("wineserver", {"-k"}, Environment(display, prefix), true)
      .WaitForExit(xdriver::milliseconds(10000));
  // The kill and this wait have 10 s each, so the call can take about 20 s.
  WaitUntilEnded(display, prefix, xdriver::milliseconds(10000));
}

}  // namespace wine_session
