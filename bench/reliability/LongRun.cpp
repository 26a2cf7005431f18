// Runs the real program on a private Xvfb server for a long time in real time, after one press:
// follows every frame by reading the paint area back, and samples the program's resident memory
// and CPU time. Reports frames seen and missed, the memory's growth and the exit code at the close.
//
//   reliability_longrun [--minutes N] [--program PATH]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/XDriver.h"

namespace {

using namespace fourbars_window;
using xdriver::Clock;
using xdriver::milliseconds;

struct Options {
  double minutes = 10;
  std::string program = FOURBARS_PROGRAM;
};

Options ParseOptions(int argc, char* argv[]) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
      options.minutes = std::max(0.1, std::atof(argv[++i]));
    } else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
      options.program = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--minutes N] [--program PATH]\n", argv[0]);
      std::exit(2);
    }
  }
  return options;
}

// Resident set size in KiB and CPU time (user + system) in clock ticks of a process.
struct Usage {
  long rssKiB = 0;
  long long cpuTicks = 0;
};

Usage UsageOf(pid_t pid) {
  Usage usage;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) usage.rssKiB = std::atol(line.c_str() + 6);
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  // After the command: state is field 3; utime and stime are fields 14 and 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14 || n == 15) usage.cpuTicks += std::atoll(field.c_str());
  }
  return usage;
}

// The frames after one press, in order: contracting from 0 in blue, then the 72 frames of the
// cycle that repeats for ever, from the pause's frame in amber at 15.
class Frames {
 public:
  Frames() : frames_(FramesAfterPress()) {}
  Reading At(long long step) const {
    if (step <= kFirst) return frames_[static_cast<std::size_t>(step)];
    return frames_[static_cast<std::size_t>(kFirst + 1 + (step - kFirst - 1) % kCycle)];
  }
  static constexpr long long kFirst = 15;  // blue 15
  static constexpr long long kCycle = 72;

 private:
  std::vector<Reading> frames_;
};

}  // namespace

int main(int argc, char* argv[]) {
  const Options options = ParseOptions(argc, argv);
  const auto duration = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::ratio<60>>(options.minutes));

  xdriver::PrivateXServer server;
  xdriver::XSession x(server.DisplayName());
  xdriver::ChildProcess program(options.program, {}, xdriver::EnvironmentFor(server.DisplayName()));
  const xdriver::WindowId window = x.WaitForWindow(kTitle, milliseconds(15000));
  // Enough of the paint area for the reading: row 40, columns up to 124.
  const auto read = [&] { return ReadFrame(x.Grab(window, kPaintLeft, kPaintTop, 130, 41)); };
  const auto painted = Clock::now() + milliseconds(5000);
  while (!Untouched(x.Grab(window, kPaintLeft, kPaintTop, kPaintSize, kPaintSize))) {
    if (Clock::now() > painted) {
      std::fprintf(stderr, "the paint area never showed the desktop colour\n");
      return 1;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  x.Click(window, kButtonCentreX, kButtonCentreY);
  const auto start = Clock::now();
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);

  const Frames frames;
  long long step = 0;  // of the last frame seen
  long long seen = 0;
  long long missed = 0;
  long long strays = 0;  // readings that are no frame of the next cycle
  std::optional<Reading> last;
  std::optional<Usage> first;  // after a minute, once everything has reached its working size
  Usage latest;
  long peakKiB = 0;
  auto nextSample = start;
  std::printf("minute  frames seen  missed  RSS KiB  CPU %%\n");
  int minute = 0;
  Usage minuteStart = UsageOf(program.Pid());
  while (Clock::now() - start < duration) {
    const std::optional<Reading> reading = read();
    if (reading && reading != last) {
      last = reading;
      long long ahead = 1;
      while (ahead <= Frames::kCycle && frames.At(step + ahead) != *reading) ++ahead;
      if (ahead > Frames::kCycle) {
        ++strays;
      } else {
        missed += ahead - 1;
        step += ahead;
        ++seen;
      }
    }
    const auto now = Clock::now();
    if (now >= nextSample) {
      latest = UsageOf(program.Pid());
      peakKiB = std::max(peakKiB, latest.rssKiB);
      if (!first && now - start >= std::chrono::minutes(1)) first = latest;
      if (now - start >= std::chrono::minutes(minute + 1)) {
        ++minute;
        const double cpu = 100.0 * static_cast<double>(latest.cpuTicks - minuteStart.cpuTicks) /
                           static_cast<double>(ticksPerSecond) / 60.0;
        std::printf("%6d  %11lld  %6lld  %7ld  %5.2f\n", minute, seen, missed, latest.rssKiB, cpu);
        std::fflush(stdout);
        minuteStart = latest;
      }
      nextSample += std::chrono::seconds(1);
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  x.Close(window);
  const std::optional<int> code = program.WaitForExit(milliseconds(10000));

  if (!first) first = latest;
  std::printf(
      "\n%.0f s after the press: %lld frames seen in order, %lld missed, %lld readings out of "
      "order; last frame %s %d, %lld full cycles\n",
      seconds, seen, missed, strays, last ? std::string(NameOf(last->fill)).c_str() : "none",
      last ? last->shift : 0,
      step > Frames::kFirst ? (step - Frames::kFirst - 1) / Frames::kCycle : 0);
  std::printf(
      "resident memory: %ld KiB after the first minute, %ld KiB at the end (%+ld KiB), "
      "peak %ld KiB\n",
      first->rssKiB, latest.rssKiB, latest.rssKiB - first->rssKiB, peakKiB);
  std::printf("exit code at the close: %s\n",
              code ? std::to_string(*code).c_str() : "none (killed)");
  return missed == 0 && strays == 0 && code == 0 ? 0 : 1;
}
