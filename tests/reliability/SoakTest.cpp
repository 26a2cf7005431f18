// A long run of the real window on the headless backend under a clock that only moves when told
// to: a million moving ticks and thousands of presses at random moments, every handler call
// checked against the model of the sequence, and the heap measured before and after.
//
// The clock's wake-ups come on time in some stretches and late in others. On time, a press while
// the window expands sets both moving timers alternating for good; only late ticks of one of them
// end that, so without them most of a long run would be spent flickering.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "platform/backends/null/NullWidgetSet.h"
#include "tests/sequence/SequenceHarness.h"
#include "tests/sequence/SequenceModel.h"
#include "ui/Unit1.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps its own heap, which mallinfo2 does not see. GCC ships no header for its
// allocator's interface.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#ifndef SOAK_MOVING_TICKS
#define SOAK_MOVING_TICKS 1000000
#endif

namespace {

using sequence_test::Describe;
using sequence_test::kAmber;
using sequence_test::kBlue;
using sequence_test::kTeal;
using sequence_test::LateClock;
using sequence_test::Mix;
using sequence_test::Model;
using sequence_test::Ms;
using sequence_test::ObserveHandlers;
using sequence_test::Random;
using sequence_test::SameStep;
using sequence_test::Step;
using sequence_test::TimerMask;

constexpr Ms kFullCycle = 4100;

// How late the wake-up for a deadline comes; the same deadline always gets the same answer, as
// the queue asks again whenever it rearms. The rule changes every five seconds: on time; jitter
// below one period; rare stalls that drop ticks; or the deadlines of some 30 ms grids always a
// little over one period late, which while both moving timers run drops ticks of one of them.
// Over a long run these end overlaps sooner than the model test's rules, which are made to reach
// rare cases within a few seconds.
Ms Lateness(std::uint64_t seed, Ms deadline) {
  const std::uint64_t epoch = Mix(seed ^ static_cast<std::uint64_t>(deadline / 5'000));
  const std::uint64_t r = Mix(epoch ^ static_cast<std::uint64_t>(deadline));
  switch (epoch % 6) {
    case 0:
    case 1:
      return 0;
    case 2:
      return static_cast<Ms>(r % 30);
    case 3:
      return r % 64 == 0 ? static_cast<Ms>(30 + (r >> 8) % 90) : 0;
    default:
      return (epoch >> (deadline % 30)) & 1 ? static_cast<Ms>(30 + (epoch >> 40) % 4) : 0;
  }
}

// Whether Timer n is enabled, from the mask that TimerMask writes.
bool Enabled(const Step& step, int n) {
  const char timer = step.timers[static_cast<std::size_t>(n - 1)];
  return timer != '.' && timer != '?';
}

// The paint area cut down to the strip that shows the left bar of the figure at (100, 200) on
// row 40: its border at column 108 + Shift, its interior from 109 + Shift to 112 + Shift. For
// Shift from -24 to 18 nothing else is drawn on columns 80 ... 129 of that row, and drawing the
// rest of each frame costs little, as the canvas clips it. The strip is wiped before each call,
// so it shows only what that call drew; the handlers never read the canvas.
constexpr int kStripWidth = 130;
constexpr int kStripHeight = 41;
constexpr int kRow = 40;
constexpr int kFirstColumn = 80;
constexpr TGraphicsColor kWiped = 0x00FFFFFF;

struct FrameSeen {
  bool drew = false;
  bool wellFormed = true;
  std::int32_t shift = 0;
  TGraphicsColor colour = 0;
};

FrameSeen ReadStrip(const TControlCanvas& canvas) {
  const Pixel wiped = PixelOf(kWiped);
  const Pixel* row = canvas.Image().Row(kRow);
  FrameSeen seen;
  int left = kFirstColumn;
  while (left < kStripWidth && row[left] == wiped) ++left;
  if (left == kStripWidth) return seen;
  seen.drew = true;
  seen.shift = left - 108;
  const Pixel fill = left + 1 < kStripWidth ? row[left + 1] : 0;
  seen.wellFormed = row[left] == PixelOf(clBlack) && left + 5 < kStripWidth &&
                    row[left + 2] == fill && row[left + 3] == fill && row[left + 4] == fill &&
                    row[left + 5] == PixelOf(clBlack);
  const TGraphicsColor candidates[] = {kBlue, kAmber, kTeal};
  seen.wellFormed = seen.wellFormed && std::ranges::count_if(candidates, [&](TGraphicsColor c) {
                                         return PixelOf(c) == fill;
                                       }) == 1;
  for (const TGraphicsColor c : candidates) {
    if (PixelOf(c) == fill) seen.colour = c;
  }
  return seen;
}

struct Memory {
  std::size_t heapInUse;
  std::size_t residentBytes;
};

Memory MeasureMemory() {
#if defined(__SANITIZE_ADDRESS__)
  const std::size_t heap = __sanitizer_get_current_allocated_bytes();
#else
  const std::size_t heap = mallinfo2().uordblks;
#endif
  std::size_t pages = 0;
  std::size_t resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return {heap, resident * 4096};
}

// The program as the platform starts it, with every handler call observed from outside and
// compared, as it happens, with the model's next call.
class SoakedProgram {
 public:
  SoakedProgram(std::uint64_t lateness, const std::vector<Step>& expected) : expected_(expected) {
    clock.delay = [lateness](TimePoint deadline) {
      return Lateness(lateness, deadline / std::chrono::milliseconds(1));
    };
    form->PaintBox1->Canvas.Resize(kStripWidth, kStripHeight);
    ObserveHandlers(*form, [this](int handler, const TNotifyEvent& original, TObject* sender) {
      Observe(handler, original, sender);
    });
  }
  HeadlessProgram<LateClock> headless;
  widgetset::NullWidgetSet& widgets = headless.platform.widgets;
  LateClock& clock = headless.platform.clock;
  TApplication& app = headless.platform.application;
  TForm1* form = Form1;

  // How many of the calls expected next, in order, the program has made.
  std::size_t matched = 0;
  std::optional<std::string> mismatch;
  std::function<void(const Step&)> afterCall;

 private:
  void Observe(int handler, const TNotifyEvent& original, TObject* sender) {
    if (inHandler_) mismatch = "a handler ran inside another";
    inHandler_ = true;
    TControlCanvas& canvas = form->PaintBox1->Canvas;
    canvas.Clear(kWiped);
    original(sender);
    inHandler_ = false;

    Step call;
    call.handler = handler;
    call.time = clock.Now() / std::chrono::milliseconds(1);
    const FrameSeen frame = ReadStrip(canvas);
    if (frame.drew) {
      call.frames.push_back(frame.shift);
      call.drawn = frame.colour;
    }
    call.shift = Shift;
    call.brush = canvas.Brush.Color;
    TTimer* timers[] = {form->Timer1, form->Timer2, form->Timer3, form->Timer4};
    std::array<bool, 4> enabled{};
    std::array<bool, 4> running{};
    for (int n = 0; n < 4; ++n) {
      enabled[n] = timers[n]->Enabled;
      running[n] = app.Timers().Running(*timers[n]);
      call.intervals[n] = timers[n]->Interval;
    }
    call.timers = TimerMask(enabled, running);
    if (mismatch) return;
    if (!frame.wellFormed) {
      mismatch = "the strip shows no whole bar: " + Describe(call);
    } else if (matched >= expected_.size()) {
      mismatch = "unexpected call: " + Describe(call);
    } else if (!SameStep(call, expected_[matched])) {
      mismatch = "call " + Describe(call) + "\n  expected " + Describe(expected_[matched]);
    } else {
      ++matched;
      if (afterCall) afterCall(call);
    }
  }

  const std::vector<Step>& expected_;
  bool inHandler_ = false;
};

// Counts and checks what the calls of a run go through.
struct Tally {
  std::int64_t movingTicks = 0;
  std::int64_t presses = 0;
  std::int64_t aloneChecks = 0;
  std::int64_t overlaps = 0;
  std::int64_t overlapEnds = 0;
  Ms overlapTime = 0;
  Ms clockTime = 0;
  std::optional<std::string> broken;

  void Add(const Step& call) {
    if (call.handler == 0) {
      ++presses;
      lastPress_ = call.time;
    }
    if (call.handler == 1 || call.handler == 3) ++movingTicks;
    const bool both = Enabled(call, 1) && Enabled(call, 3);
    if (both && !overlapping_) {
      ++overlaps;
      overlapSince_ = call.time;
    }
    if (!both && overlapping_) {
      ++overlapEnds;
      overlapTime += call.time - overlapSince_;
    }
    if (both) lastOverlap_ = call.time;
    overlapping_ = both;
    // Left alone for a full cycle, since the last press and since both moving timers last ran
    // together, exactly one timer is enabled and it ticks.
    if (call.handler != 0 && call.time - lastPress_ >= kFullCycle &&
        call.time - lastOverlap_ >= kFullCycle) {
      ++aloneChecks;
      const bool oneTicks = std::ranges::count(call.timers, '.') == 3 &&
                            std::ranges::none_of(call.timers, [](char timer) {
                              return timer == 'x' || timer == '?';
                            });
      if (!oneTicks && !broken) {
        broken = "left alone since " + std::to_string(lastPress_) + " ms: " + Describe(call);
      }
    }
  }

  // The window is built anew: its clock starts again from 0.
  void NewWindow(Ms endOfOld) {
    clockTime += endOfOld;
    if (overlapping_) overlapTime += endOfOld - overlapSince_;
    lastPress_ = lastOverlap_ = overlapSince_ = 0;
    overlapping_ = false;
  }

 private:
  Ms lastPress_ = 0;
  Ms lastOverlap_ = 0;
  Ms overlapSince_ = 0;
  bool overlapping_ = false;
};

TEST(Soak, AMillionMovingTicksWithRandomPressesFollowTheRulesInFlatMemory) {
  constexpr std::uint64_t kSeed = 20240601;
  constexpr std::int64_t kMovingTicks = SOAK_MOVING_TICKS;
  Random random(kSeed);
  Tally tally;
  std::int64_t windows = 0;
  std::unique_ptr<SoakedProgram> program;
  std::optional<Model> model;
  std::vector<Step> expected;
  expected.reserve(4096);
  const auto newWindow = [&] {
    const std::uint64_t lateness = kSeed + static_cast<std::uint64_t>(windows++);
    program.reset();
    program = std::make_unique<SoakedProgram>(lateness, expected);
    program->afterCall = [&](const Step& call) { tally.Add(call); };
    model.emplace([lateness](Ms deadline) { return Lateness(lateness, deadline); });
  };
  newWindow();

  std::optional<Memory> warmedUp;
  std::int64_t warmUpTicks = 0;
  Ms now = 0;
  while (tally.movingTicks < kMovingTicks) {
    // Presses come in bursts a few milliseconds apart, within a cycle of each other, or after
    // long quiet stretches, so that every state and every point of a pause is hit.
    const Ms pick = random.Below(16);
    const Ms gap = pick < 2   ? random.Below(40)
                   : pick < 8 ? random.Below(4200)
                              : 4200 + random.Below(16'000);
    now += gap;
    program->matched = 0;
    model->RunUntil(now, expected);
    expected.push_back(model->Press(now));
    program->clock.AdvanceTo(std::chrono::milliseconds(now));
    program->form->Button1->Click();
    ASSERT_FALSE(program->mismatch) << *program->mismatch;
    ASSERT_EQ(program->matched, expected.size())
        << "the program made fewer calls than the model by " << now
        << " ms; next expected: " << Describe(expected[program->matched]);
    ASSERT_FALSE(tally.broken) << *tally.broken;
    // The frames of the calls just checked would otherwise count in the heap measured below.
    expected.clear();
    // A window whose moving timers tick together for good has nothing more to show.
    if (model->MovingTimersInStep()) {
      tally.NewWindow(now);
      now = 0;
      newWindow();
    }
    // The heap is measured once everything that grows to a working size has done so.
    if (!warmedUp && tally.movingTicks >= 20'000) {
      warmedUp = MeasureMemory();
      warmUpTicks = tally.movingTicks;
    }
  }
  const Memory end = MeasureMemory();
  EXPECT_TRUE(program->widgets.errors.empty());
  tally.NewWindow(now);

  const auto heapGrowth =
      static_cast<std::int64_t>(end.heapInUse) - static_cast<std::int64_t>(warmedUp->heapInUse);
  const auto rssGrowth = static_cast<std::int64_t>(end.residentBytes) -
                         static_cast<std::int64_t>(warmedUp->residentBytes);
  std::printf(
      "%lld moving ticks, %lld presses over %.1f h of clock time in %lld windows; %lld overlaps, "
      "%lld of them ended, %.0f %% of the time; %lld calls checked left alone.\nFrom moving tick "
      "%lld on: heap in use %zu -> %zu bytes (%+lld), resident %zu -> %zu bytes (%+lld).\n",
      static_cast<long long>(tally.movingTicks), static_cast<long long>(tally.presses),
      static_cast<double>(tally.clockTime) / 3.6e6, static_cast<long long>(windows),
      static_cast<long long>(tally.overlaps), static_cast<long long>(tally.overlapEnds),
      100.0 * static_cast<double>(tally.overlapTime) / static_cast<double>(tally.clockTime),
      static_cast<long long>(tally.aloneChecks), static_cast<long long>(warmUpTicks),
      warmedUp->heapInUse, end.heapInUse, static_cast<long long>(heapGrowth),
      warmedUp->residentBytes, end.residentBytes, static_cast<long long>(rssGrowth));
  testing::Test::RecordProperty("heap_growth_bytes", std::to_string(heapGrowth));
  testing::Test::RecordProperty("rss_growth_bytes", std::to_string(rssGrowth));

  // Not a figure to tune: a run this long that kept even one byte per press or per hundred
  // ticks would pass it many times over.
  EXPECT_LT(heapGrowth, 16 * 1024);
  // The run reached what it is for: long stretches left alone, and overlaps that begin and end.
  EXPECT_GT(tally.aloneChecks, kMovingTicks / 20);
  EXPECT_GT(tally.overlapEnds, tally.presses / 10);
}

}  // namespace
