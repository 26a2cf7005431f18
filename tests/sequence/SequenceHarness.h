#pragma once

// The real window, built from its layout on the headless backend, with every handler call
// observed from outside: when it ran, which frames it drew and in which colour, and the state it
// left. Beside it, the expected timelines written as phases, and timer sources for the tests.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/record/HeadlessStart.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "platform/TimerQueue.h"
#include "platform/backends/null/ManualClock.h"
#include "platform/backends/null/NullWidgetSet.h"
#include "ui/Unit1.h"

namespace sequence_test {

using Ms = std::int64_t;

// The colours as the user sees them, written out here rather than taken from the program.
inline constexpr TGraphicsColor kBlue = 0x00FF0000;
inline constexpr TGraphicsColor kAmber = 0x0000A0C8;
inline constexpr TGraphicsColor kTeal = 0x00C8A000;

// Interval of Timer1 ... Timer4.
using Intervals = std::array<std::uint32_t, 4>;
inline constexpr Intervals kDeclaredIntervals{1000, 1000, 1000, 1000};
inline constexpr Intervals kSettledIntervals{30, 1000, 30, 1000};

// One handler call as seen from outside.
struct Step {
  int handler = 0;  // 0 for Button1Click, n for TimernTimer
  Ms time = 0;
  std::vector<std::int32_t> frames;  // the Shift of each whole frame drawn, in order
  std::size_t strayRects = 0;        // drawn rectangles that make up no whole frame
  TGraphicsColor drawn = 0;          // the brush while the last frame was drawn
  bool failed = false;               // an error ended the handler
  std::int32_t shift = 0;            // afterwards
  TGraphicsColor brush = 0;          // afterwards
  std::string timers;                // afterwards, as TimerMask writes it
  std::string timersBefore;
  Intervals intervals{};  // afterwards
};

// Per timer its number when it is enabled and ticking, 'x' when it is enabled without ticking
// (refused), '?' when it ticks without being enabled, '.' when it is stopped.
std::string TimerMask(const std::array<bool, 4>& enabled, const std::array<bool, 4>& running);
std::string ColourName(TGraphicsColor colour);
std::string Describe(const Step& step);
// Equal in everything that Describe shows.
bool SameStep(const Step& a, const Step& b);
::testing::AssertionResult SameSteps(const std::vector<Step>& actual,
                                     const std::vector<Step>& expected);

// Splits the rectangles that one handler call drew into whole frames, by comparing them with the
// frames that DrawLattices makes on a canvas of the same size; `hint` is the likely Shift.
struct DecodedFrames {
  std::vector<std::int32_t> shifts;
  std::size_t strayRects = 0;
  TGraphicsColor lastColour =
      0;  // read back from a pixel that the last frame paints with its brush
};
DecodedFrames DecodeFrames(const TControlCanvas& canvas, std::size_t firstRect, std::int32_t hint);

// A timer source whose wake-ups may come late: the one for deadline d comes at d + delay(d). The
// queue then delivers every tick due by that time, as a busy event loop would.
class LateClock : public TimerSource {
 public:
  std::function<Ms(TimePoint deadline)> delay = [](TimePoint) { return Ms{0}; };

  TimePoint Now() const override { return now_; }
  void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) override;
  bool Grant(std::string_view) override { return true; }
  void AdvanceTo(TimePoint time);

 private:
  TimePoint now_{0};
  TimerQueue* queue_ = nullptr;
  std::optional<TimePoint> wake_;
};

// The manual clock, able to refuse a start that follows others of the same timer, such as the
// restart of Timer1 for its new interval right after the press started it.
class RefusingClock : public ManualClock {
 public:
  void RefuseStartAfter(std::string timerName, int granted);
  bool Grant(std::string_view timerName) override;

 private:
  std::string deferredName_;
  int deferredGrants_ = -1;
};

inline TimePoint At(Ms time) {
  return std::chrono::milliseconds(time);
}

// Puts `observe(handler, original, sender)` in the place of every handler that the layout bound;
// `handler` is 0 for Button1Click, n for TimernTimer.
template <class Observe>
void ObserveHandlers(TForm1& form, Observe observe) {
  std::array<TNotifyEvent*, 5> events{&form.Button1->OnClick, &form.Timer1->OnTimer,
                                      &form.Timer2->OnTimer, &form.Timer3->OnTimer,
                                      &form.Timer4->OnTimer};
  for (int handler = 0; handler < 5; ++handler) {
    TNotifyEvent& event = *events[handler];
    if (!event) throw std::runtime_error("a handler is not bound by the layout");
    event = [observe, handler, original = event](TObject* sender) {
      observe(handler, original, sender);
    };
  }
}

// The program as the platform starts it, with every handler call recorded.
template <class Clock = ManualClock>
class Program {
 public:
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  HeadlessProgram<Clock> headless;
  widgetset::NullWidgetSet& widgets = headless.platform.widgets;
  Clock& clock = headless.platform.clock;
  TApplication& app = headless.platform.application;
  TForm1* form = Form1;

  TTimer& TimerN(int n) const;
  std::string Timers() const;
  const std::vector<Step>& Log() const { return log_; }
  Ms Now() const { return clock.Now() / std::chrono::milliseconds(1); }

  void AdvanceTo(Ms time) { clock.AdvanceTo(At(time)); }
  void PressAt(Ms time) {
    AdvanceTo(time);
    form->Button1->Click();
  }
  // The presses among the expected steps, then on until `until`.
  void Play(const std::vector<Step>& expected, Ms until) {
    for (const Step& step : expected) {
      if (step.handler == 0) PressAt(step.time);
    }
    AdvanceTo(until);
  }

 private:
  void Record(int handler, const TNotifyEvent& original, TObject* sender);

  std::vector<Step> log_;
  bool inHandler_ = false;
  int nestedCalls_ = 0;
};

template <class Clock>
Program<Clock>::Program() {
  ObserveHandlers(*form, [this](int handler, const TNotifyEvent& original, TObject* sender) {
    Record(handler, original, sender);
  });
}

template <class Clock>
Program<Clock>::~Program() {
  EXPECT_EQ(nestedCalls_, 0) << "a handler ran inside another";
}

template <class Clock>
TTimer& Program<Clock>::TimerN(int n) const {
  TTimer* timers[] = {form->Timer1, form->Timer2, form->Timer3, form->Timer4};
  return *timers[n - 1];
}

template <class Clock>
std::string Program<Clock>::Timers() const {
  std::array<bool, 4> enabled{};
  std::array<bool, 4> running{};
  for (int n = 1; n <= 4; ++n) {
    enabled[n - 1] = TimerN(n).Enabled;
    running[n - 1] = app.Timers().Running(TimerN(n));
  }
  return TimerMask(enabled, running);
}

template <class Clock>
void Program<Clock>::Record(int handler, const TNotifyEvent& original, TObject* sender) {
  if (inHandler_) ++nestedCalls_;
  inHandler_ = true;
  Step step;
  step.handler = handler;
  step.time = Now();
  step.timersBefore = Timers();
  const TControlCanvas& canvas = form->PaintBox1->Canvas;
  const std::size_t firstRect = canvas.Damage().size();
  const auto finish = [&] {
    const DecodedFrames frames = DecodeFrames(canvas, firstRect, Shift);
    step.frames = frames.shifts;
    step.strayRects = frames.strayRects;
    step.drawn = frames.lastColour;
    step.shift = Shift;
    step.brush = form->PaintBox1->Canvas.Brush.Color;
    step.timers = Timers();
    for (int n = 1; n <= 4; ++n) step.intervals[n - 1] = TimerN(n).Interval;
    log_.push_back(std::move(step));
    inHandler_ = false;
  };
  try {
    original(sender);
  } catch (...) {
    step.failed = true;
    finish();
    throw;
  }
  finish();
}

// Expected timelines, written as phases: runs of calls of one handler 30 ms apart.
struct Phase {
  int handler = 0;
  Ms first = 0;
  int count = 1;
  std::optional<std::int32_t> frame;   // the Shift drawn by the first call; none: draws nothing
  int step = 0;                        // the change of the drawn Shift from call to call
  TGraphicsColor colour = 0;           // the brush while drawing
  std::string during;                  // timers after each call but the last
  std::string after;                   // timers after the last call
  TGraphicsColor brushAfter = 0;       // brush after the last call
  std::int32_t shiftWithoutFrame = 0;  // Shift after a call that draws nothing
  bool fails = false;
  Intervals intervals = kSettledIntervals;
};

Phase Press(Ms time, std::string after, Intervals intervals = kSettledIntervals);
// `count` ticks of Timer1 or Timer3, each a step further in or out.
Phase Moves(int timer, Ms first, int count, std::int32_t frame, TGraphicsColor colour,
            std::string during, std::string after, TGraphicsColor brushAfter);
// Ticks of a moving timer that all draw the same Shift, as while both moving timers run.
Phase Flickers(int timer, Ms first, int count, std::int32_t frame, TGraphicsColor colour,
               std::string timers);
// One tick that draws a frame and leaves the brush alone, as a pause timer's.
Phase Pauses(int timer, Ms time, std::int32_t frame, TGraphicsColor colour, std::string after);

std::vector<Step> Expand(const std::vector<Phase>& phases);

// The timeline of one press at 0, left alone with exact ticks, up to and including `until`.
std::vector<Step> Reference(Ms until);

// A disturbed timeline: the reference up to the first phase, the phases, and, if given, the
// reference again from `resume.from` on, `resume.by` later; all up to and including `until`.
struct Resume {
  Ms from;
  Ms by;
};
struct Scenario {
  std::string name;
  std::vector<Phase> phases;
  std::optional<Resume> resume;
  Ms until;
};
std::vector<Step> Expected(const Scenario& scenario);

}  // namespace sequence_test
