#pragma once

#include <sys/resource.h>

// A full cycle of the animation after the first: 70 moving ticks of 30 ms and two pauses of a
// second, 72 ticks in all.
inline constexpr double kCycleMs = 4100.0;
inline constexpr int kTicksPerCycle = 72;

// CPU time, user and system, that the whole process has used so far.
inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
