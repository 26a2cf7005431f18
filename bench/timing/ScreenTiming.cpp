// Measures a running Fourbars from outside, through the X server alone, so that any build can be
// measured the same way, the Linux program as well as the Windows one under Wine: the time from
// starting it to its window being mapped, the frames' times as they reach the screen over a
// number of full cycles, then the CPU and resident memory of the program (and of the processes
// named with --also, such as wineserver) while it animates unwatched.
//
//   screen_timing [--cycles N] [--cpu-seconds S] [--also NAME] [--pointer-off] -- PROGRAM [ARGUMENT
//   ...]
//
// The pointer stays on Button1 after the press, unless --pointer-off moves it off the window, as
// a user's hand leaves the mouse elsewhere: a control under the pointer may have work of its own
// (under Wine, the visual-styles button tracks the pointer's leaving by polling it). The unwatched
// span begins and ends with a line on standard error, where a trace of the program's (such as
// WINEDEBUG=+server's) goes too, to count what happened within it.
//
// The program runs on $DISPLAY. A frame's time is when a reading of the paint area first shows
// it; the area is read back without pause, a few hundred microseconds a reading.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/timing/TickReport.h"
#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/XDriver.h"

namespace {

using namespace fourbars_window;
using xdriver::Clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kStepMs = 30;
constexpr int kPauseMs = 1000;

struct Options {
  int cycles = 10;
  int cpuSeconds = 30;
  std::vector<std::string> also;
  bool pointerOff = false;
  std::vector<std::string> command;
};

Options ParseOptions(int argc, char* argv[]) {
  Options options;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc) {
      options.cycles = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--cpu-seconds") == 0 && i + 1 < argc) {
      options.cpuSeconds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--also") == 0 && i + 1 < argc) {
      options.also.emplace_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--pointer-off") == 0) {
      options.pointerOff = true;
    } else {
      break;
    }
  }
  if (i < argc && std::strcmp(argv[i], "--") == 0)
    options.command.assign(argv + i + 1, argv + argc);
  if (options.command.empty()) {
    std::fprintf(
        stderr,
        "usage: %s [--cycles N] [--cpu-seconds S] [--also NAME] [--pointer-off] -- PROGRAM "
        "[ARGUMENT ...]\n",
        argv[0]);
    std::exit(2);
  }
  return options;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The processes named `name` (their /proc/<pid>/comm) that share this process's WINEPREFIX, if it
// has one: those of the same Wine session, not of another on the machine.
std::vector<pid_t> ProcessesNamed(const std::string& name) {
  const char* prefix = std::getenv("WINEPREFIX");
  const std::string entry = prefix != nullptr ? std::string("WINEPREFIX=") + prefix : "";
  std::vector<pid_t> pids;
  for (const auto& process : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm = ReadText(process.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm != name) continue;
    const std::string environment = ReadText(process.path() / "environ");
    if (!entry.empty() && environment.find(entry + '\0') == std::string::npos) continue;
    pids.push_back(static_cast<pid_t>(std::stol(pid)));
  }
  return pids;
}

// Nanoseconds that all threads of the process have spent on a CPU.
double OnCpuSeconds(pid_t pid) {
  double seconds = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::istringstream in(ReadText(task.path() / "schedstat"));
    double ns = 0;
    in >> ns;
    seconds += ns / 1e9;
  }
  return seconds;
}

long ResidentKiB(pid_t pid) {
  std::istringstream in(ReadText("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The paint area's reading row, only the stretch ReadFrame looks at, as a 400-wide image.
std::optional<Reading> ReadScreen(xdriver::XSession& x, xdriver::WindowId window) {
  constexpr int kFrom = kInteriorAtShiftZero + kMostExpanded;
  constexpr int kWidth = kMostContracted - kMostExpanded + 1;
  const xdriver::Image strip =
      x.Grab(window, kPaintLeft + kFrom, kPaintTop + kReadingRow, kWidth, 1);
  xdriver::Image row{
      kPaintSize, kReadingRow + 1,
      std::vector<std::uint32_t>(static_cast<std::size_t>(kPaintSize) * (kReadingRow + 1))};
  std::copy(strip.pixels.begin(), strip.pixels.end(),
            row.pixels.begin() + static_cast<std::ptrdiff_t>(kReadingRow) * kPaintSize + kFrom);
  return ReadFrame(row);
}

struct Frame {
  Clock::time_point at;
  Reading reading;
};

int Run(const Options& options) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) {
    std::fprintf(stderr, "DISPLAY is not set\n");
    return 2;
  }
  xdriver::XSession x(display);
  const auto started = Clock::now();
  xdriver::ChildProcess program(
      options.command[0],
      std::vector<std::string>(options.command.begin() + 1, options.command.end()),
      xdriver::EnvironmentFor(display));
  const xdriver::WindowId window =
      x.WaitForWindow(kTitle, std::chrono::milliseconds(60000), &program);
  const double startup = Millis(Clock::now() - started).count();

  // Mapped is not yet painted: the click waits for the paint area to show the window's colour.
  const auto paintDeadline = Clock::now() + std::chrono::seconds(10);
  while (x.Grab(window, kPaintLeft, kPaintTop, 1, 1).At(0, 0) !=
             x.Grab(window, 0, 0, 1, 1).At(0, 0) &&
         Clock::now() < paintDeadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  x.Click(window, kButtonCentreX, kButtonCentreY);
  const auto pressed = Clock::now();
  // The screen's corner, which the window, placed at (928, 114), leaves free.
  if (options.pointerOff) x.MovePointer(0, 0);

  // Every tick changes the reading: a moving tick the shift, a pause's tick the colour.
  std::vector<Frame> frames;
  int pauses = 0;  // after contracting, where a cycle starts: amber at 15
  std::optional<Reading> last;
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long>((options.cycles + 2) * kCycleMs));
  while (pauses < options.cycles + 1 && Clock::now() < deadline) {
    const std::optional<Reading> now = ReadScreen(x, window);
    const auto at = Clock::now();
    if (!now || now == last) continue;
    pauses += now->fill == Fill::Amber && now->shift == kMostContracted &&
              (!last || last->fill != Fill::Amber);
    frames.push_back({at, *now});
    last = now;
  }

  // Each frame is a tick: a moving timer's when the shift moved by one, a pause's when only the
  // colour changed.
  std::printf("%s: start-up to a mapped window %.0f ms; %zu frames seen\n",
              options.command.back().c_str(), startup, frames.size());
  std::vector<tick_report::Tick> ticks;
  std::optional<Reading> previous;
  for (const Frame& frame : frames) {
    const int moved = previous ? frame.reading.shift - previous->shift : 1;
    const int timer = moved == 1 ? 1 : moved == -1 ? 3 : frame.reading.fill == Fill::Amber ? 2 : 4;
    ticks.push_back({Millis(frame.at - pressed).count(), timer});
    previous = frame.reading;
  }
  if (!tick_report::Print(ticks, {kStepMs, kPauseMs, kStepMs, kPauseMs})) return 1;

  // Unwatched, so that reading the screen adds nothing to the server's or the program's work.
  std::vector<pid_t> measured{program.Pid()};
  for (const std::string& name : options.also) {
    for (const pid_t pid : ProcessesNamed(name)) measured.push_back(pid);
  }
  std::vector<double> before;
  for (const pid_t pid : measured) before.push_back(OnCpuSeconds(pid));
  std::fprintf(stderr, "screen_timing: unwatched from here\n");
  const auto wallBefore = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(options.cpuSeconds));
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  std::fprintf(stderr, "screen_timing: unwatched until here, %.3f s\n", wall);
  std::vector<double> used;
  for (std::size_t i = 0; i < measured.size(); ++i)
    used.push_back(OnCpuSeconds(measured[i]) - before[i]);
  double total = 0;
  for (const double seconds : used) total += seconds;
  std::printf("CPU while animating: %.3f s in %.3f s = %.3f %% of one core; the program %.3f %%",
              total, wall, 100.0 * total / wall, 100.0 * used[0] / wall);
  for (std::size_t i = 1; i < measured.size(); ++i) {
    std::printf(", pid %d %.3f %%", static_cast<int>(measured[i]), 100.0 * used[i] / wall);
  }
  std::printf("\n");
  std::printf("resident memory: program %ld KiB", ResidentKiB(program.Pid()));
  for (std::size_t i = 1; i < measured.size(); ++i)
    std::printf(", +%ld KiB", ResidentKiB(measured[i]));
  std::printf("\n");

  x.Close(window);
  const std::optional<int> code = program.WaitForExit(std::chrono::milliseconds(10000));
  return code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const Options options = ParseOptions(argc, argv);
  try {
    return Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "screen_timing: %s\n", error.what());
    return 1;
  }
}
