#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Canvas.h"

// Milliseconds of the manual clock, counted from start-up.
using Ms = std::int64_t;

// Presses of Button1 at their times after start-up, and the stretch of the run that is kept,
// from `start` up to but not including `end`.
struct Schedule {
  std::vector<Ms> presses;  // in order
  Ms start = 0;
  Ms end = 0;
};

// After a press at 0 the cycle that repeats unchanged begins with the first step of the second
// contraction, at 3530 ms, and lasts 4100 ms: 70 steps of 30 ms and two pauses of a second. It
// ends on the pause frame before the step it began with, so a recording of whole cycles loops
// without a seam.
inline constexpr Ms kSteadyCycleStart = 3530;
inline constexpr Ms kCycleLength = 4100;

Schedule SteadyCycles(int cycles);

// What a frame shows: the paint area alone, or the window's whole client area.
enum class View { PaintArea, Window };

// Runs the real window on the headless backend and the manual clock through the schedule, and
// calls `frame` with the picture at `start` and then with every picture that differs from the
// one before, each with its time since `start`. A press in the same millisecond as a tick comes
// after the tick.
using FrameHandler = std::function<void(Ms time, const Bitmap& picture)>;
void Record(const Schedule& schedule, View view, const FrameHandler& frame);
