// A long run of the real window on the headless backend under the manual clock: a million moving
// ticks and thousands of presses at random moments, every handler call checked against a small
// model of the sequence written here from its rules, and the heap measured before and after.
//
// The clock's wake-ups come on time in some stretches and late in others. On time, a press while
// the window expands sets both moving timers alternating for good; only late ticks of one of them
// end that, so without them most of a long run would be spent flickering.

#include <gtest/gtest.h>
#include <malloc.h>

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/ManualClock.h"
#include "platform/Timer.h"
#include "platform/null/NullWidgetSet.h"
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

using Ms = std::int64_t;

constexpr TGraphicsColor kBlue = 0x00FF0000;
constexpr TGraphicsColor kAmber = 0x0000A0C8;  // RGB(200, 160, 0)
constexpr TGraphicsColor kTeal = 0x00C8A000;   // RGB(0, 160, 200)
constexpr Ms kFullCycle = 4100;

std::uint64_t Mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15u;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

// How late the wake-up for a deadline comes; the same deadline always gets the same answer, as
// the queue asks again whenever it rearms. The rule changes every five seconds: on time; jitter
// below one period; rare stalls that drop ticks; or the deadlines of some 30 ms grids always a
// little over one period late, which while both moving timers run drops ticks of one of them.
struct Lateness {
  std::uint64_t seed;

  Ms operator()(Ms deadline) const {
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
};

// The manual clock, with its wake-ups moved by a lateness rule.
class LateManualClock : public ManualClock {
 public:
  explicit LateManualClock(Lateness late) : late_(late) {}
  void WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) override {
    if (deadline) deadline = *deadline + std::chrono::milliseconds(late_(ToMs(*deadline)));
    ManualClock::WakeAt(queue, deadline);
  }
  static Ms ToMs(TimePoint time) { return time / std::chrono::milliseconds(1); }

 private:
  Lateness late_;
};

// One handler call as seen from outside. Timer sets are bit masks, Timer1 in bit 0.
struct Call {
  int handler = 0;  // 0 for Button1Click, n for TimernTimer
  Ms time = 0;
  bool drew = false;
  std::int32_t frameShift = 0;
  TGraphicsColor frameColour = 0;
  std::int32_t shift = 0;
  TGraphicsColor brush = 0;
  unsigned enabled = 0;
  unsigned running = 0;
  std::array<std::uint32_t, 4> intervals{};

  bool operator==(const Call&) const = default;
};

std::string Describe(const Call& call) {
  char text[200];
  std::snprintf(
      text, sizeof text,
      "%s at %lld ms: %s%d in %06X; after: Shift %d, brush %06X, enabled %x, running %x, "
      "intervals %u %u %u %u",
      call.handler == 0 ? "Button1Click" : ("Timer" + std::to_string(call.handler)).c_str(),
      static_cast<long long>(call.time), call.drew ? "frame " : "no frame ",
      call.drew ? call.frameShift : 0, static_cast<unsigned>(call.frameColour), call.shift,
      static_cast<unsigned>(call.brush), call.enabled, call.running, call.intervals[0],
      call.intervals[1], call.intervals[2], call.intervals[3]);
  return text;
}

// The sequence from its rules: four timers whose writes of a new value restart the period, from
// the write or, inside a tick's handler, from that tick's due time; ticks handled at each
// wake-up in order of due time, ties to the period scheduled first; a period that a late
// wake-up finds over is part of the tick it delivers.
class Model {
 public:
  explicit Model(Lateness late) : late_(late) {}

  template <class Report>
  void RunUntil(Ms time, Report&& report) {
    for (std::optional<Ms> wake = NextWake(); wake && *wake <= time; wake = NextWake()) {
      now_ = std::max(now_, *wake);
      for (int n = NextDue(); n >= 0; n = NextDue()) {
        Timer& timer = timers_[n];
        const Ms due = timer.due;
        timer.due = due + ((now_ - due) / timer.interval + 1) * timer.interval;
        timer.order = orders_++;
        tickDue_ = due;
        inTick_ = true;
        report(Handle(n + 1));
        inTick_ = false;
      }
    }
  }

  bool MovingTimersInStep() const {
    return timers_[0].running && timers_[2].running && timers_[0].due == timers_[2].due;
  }

  Call Press(Ms time) {
    now_ = std::max(now_, time);
    return Handle(0);
  }

 private:
  struct Timer {
    bool enabled = false;
    std::uint32_t interval = 1000;
    bool running = false;
    Ms due = 0;
    std::uint64_t order = 0;
  };

  std::optional<Ms> NextWake() const {
    std::optional<Ms> earliest;
    for (const Timer& t : timers_) {
      if (t.running && (!earliest || t.due < *earliest)) earliest = t.due;
    }
    if (earliest) *earliest += late_(*earliest);
    return earliest;
  }

  int NextDue() const {
    int next = -1;
    for (int n = 0; n < 4; ++n) {
      const Timer& t = timers_[n];
      if (!t.running || t.due > now_) continue;
      if (next < 0 || t.due < timers_[next].due ||
          (t.due == timers_[next].due && t.order < timers_[next].order)) {
        next = n;
      }
    }
    return next;
  }

  void Restart(Timer& timer) {
    timer.running = timer.enabled && timer.interval != 0;
    if (!timer.running) return;
    timer.due = (inTick_ ? tickDue_ : now_) + timer.interval;
    timer.order = orders_++;
  }
  void Enable(int n, bool value) {
    Timer& timer = timers_[n - 1];
    if (timer.enabled == value) return;
    timer.enabled = value;
    Restart(timer);
  }
  void SetInterval(int n, std::uint32_t value) {
    Timer& timer = timers_[n - 1];
    if (timer.interval == value) return;
    timer.interval = value;
    Restart(timer);
  }

  Call Handle(int handler) {
    Call call;
    call.handler = handler;
    call.time = now_;
    const auto draw = [&] {
      call.drew = true;
      call.frameShift = shift_;
      call.frameColour = brush_;
    };
    switch (handler) {
      case 0:
        brush_ = kBlue;
        shift_ = 0;
        Enable(1, true);
        SetInterval(1, 30);
        SetInterval(3, 30);
        break;
      case 1:
        ++shift_;
        draw();
        if (shift_ >= 15) {
          brush_ = kAmber;
          Enable(1, false);
          Enable(2, true);
        }
        break;
      case 2:
        Enable(3, true);
        draw();
        Enable(2, false);
        break;
      case 3:
        --shift_;
        draw();
        if (shift_ <= -20) {
          brush_ = kTeal;
          Enable(3, false);
          Enable(4, true);
        }
        break;
      case 4:
        draw();
        Enable(1, true);
        Enable(4, false);
        break;
    }
    call.shift = shift_;
    call.brush = brush_;
    for (int n = 0; n < 4; ++n) {
      call.enabled |= unsigned{timers_[n].enabled} << n;
      call.running |= unsigned{timers_[n].running} << n;
      call.intervals[n] = timers_[n].interval;
    }
    return call;
  }

  Lateness late_;
  std::array<Timer, 4> timers_{};
  std::int32_t shift_ = 0;
  TGraphicsColor brush_ = 0;
  Ms now_ = 0;
  bool inTick_ = false;
  Ms tickDue_ = 0;
  std::uint64_t orders_ = 0;
};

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
  SoakedProgram(Lateness late, const std::vector<Call>& expected)
      : clock(late), expected_(expected) {
    Shift = 0;
    FigureRow = 0;
    Form1 = nullptr;
    RequireDerivedFormResource = true;
    app = std::make_unique<TApplication>(widgets, clock);
    app->Initialize();
    app->CreateForm(Form1);
    if (Form1 == nullptr) throw std::runtime_error("TForm1 was not built");
    form = Form1;
    form->PaintBox1->Canvas.Resize(kStripWidth, kStripHeight);
    std::array<TNotifyEvent*, 5> events{&form->Button1->OnClick, &form->Timer1->OnTimer,
                                        &form->Timer2->OnTimer, &form->Timer3->OnTimer,
                                        &form->Timer4->OnTimer};
    for (int handler = 0; handler < 5; ++handler) {
      *events[handler] = [this, handler, original = *events[handler]](TObject* sender) {
        Observe(handler, original, sender);
      };
    }
  }
  ~SoakedProgram() {
    app.reset();
    Form1 = nullptr;
    RequireDerivedFormResource = false;
  }

  LateManualClock clock;
  widgetset::NullWidgetSet widgets;
  std::unique_ptr<TApplication> app;
  TForm1* form = nullptr;

  // How many of the calls expected next, in order, the program has made.
  std::size_t matched = 0;
  std::optional<std::string> mismatch;
  std::function<void(const Call&)> afterCall;

 private:
  void Observe(int handler, const TNotifyEvent& original, TObject* sender) {
    if (inHandler_) mismatch = "a handler ran inside another";
    inHandler_ = true;
    TControlCanvas& canvas = form->PaintBox1->Canvas;
    canvas.Clear(kWiped);
    original(sender);
    inHandler_ = false;

    Call call;
    call.handler = handler;
    call.time = LateManualClock::ToMs(clock.Now());
    const FrameSeen frame = ReadStrip(canvas);
    call.drew = frame.drew;
    call.frameShift = frame.shift;
    call.frameColour = frame.colour;
    call.shift = Shift;
    call.brush = canvas.Brush.Color;
    TTimer* timers[] = {form->Timer1, form->Timer2, form->Timer3, form->Timer4};
    for (int n = 0; n < 4; ++n) {
      call.enabled |= unsigned{static_cast<bool>(timers[n]->Enabled)} << n;
      call.running |= unsigned{app->Timers().Running(*timers[n])} << n;
      call.intervals[n] = timers[n]->Interval;
    }
    if (mismatch) return;
    if (!frame.wellFormed) {
      mismatch = "the strip shows no whole bar: " + Describe(call);
    } else if (matched >= expected_.size()) {
      mismatch = "unexpected call: " + Describe(call);
    } else if (!(call == expected_[matched])) {
      mismatch = "call " + Describe(call) + "\n  expected " + Describe(expected_[matched]);
    } else {
      ++matched;
      if (afterCall) afterCall(call);
    }
  }

  const std::vector<Call>& expected_;
  bool inHandler_ = false;
};

// Counts and checks what the calls of a run go through. Timer sets are bit masks.
struct Tally {
  std::int64_t movingTicks = 0;
  std::int64_t presses = 0;
  std::int64_t aloneChecks = 0;
  std::int64_t overlaps = 0;
  std::int64_t overlapEnds = 0;
  Ms overlapTime = 0;
  Ms clockTime = 0;
  std::optional<std::string> broken;

  void Add(const Call& call) {
    if (call.handler == 0) {
      ++presses;
      lastPress_ = call.time;
    }
    if (call.handler == 1 || call.handler == 3) ++movingTicks;
    const bool both = (call.enabled & 0b0101) == 0b0101;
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
      if ((std::popcount(call.enabled) != 1 || call.running != call.enabled) && !broken) {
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
  // The engine's output is fixed by the standard, so the schedule is the same everywhere.
  std::mt19937_64 random(kSeed);
  const auto below = [&](Ms bound) {
    return static_cast<Ms>(random() % static_cast<std::uint64_t>(bound));
  };
  Tally tally;
  std::int64_t windows = 0;
  std::unique_ptr<SoakedProgram> program;
  std::optional<Model> model;
  std::vector<Call> expected;
  expected.reserve(4096);
  const auto newWindow = [&] {
    const Lateness late{kSeed + static_cast<std::uint64_t>(windows++)};
    program.reset();
    program = std::make_unique<SoakedProgram>(late, expected);
    program->afterCall = [&](const Call& call) { tally.Add(call); };
    model.emplace(late);
  };
  newWindow();

  std::optional<Memory> warmedUp;
  std::int64_t warmUpTicks = 0;
  Ms now = 0;
  while (tally.movingTicks < kMovingTicks) {
    // Presses come in bursts a few milliseconds apart, within a cycle of each other, or after
    // long quiet stretches, so that every state and every point of a pause is hit.
    const Ms pick = below(16);
    const Ms gap = pick < 2 ? below(40) : pick < 8 ? below(4200) : 4200 + below(16'000);
    now += gap;
    expected.clear();
    program->matched = 0;
    model->RunUntil(now, [&](const Call& call) { expected.push_back(call); });
    expected.push_back(model->Press(now));
    program->clock.AdvanceTo(std::chrono::milliseconds(now));
    program->form->Button1->Click();
    ASSERT_FALSE(program->mismatch) << *program->mismatch;
    ASSERT_EQ(program->matched, expected.size())
        << "the program made fewer calls than the model by " << now
        << " ms; next expected: " << Describe(expected[program->matched]);
    ASSERT_FALSE(tally.broken) << *tally.broken;
    // Moving timers that fall due at the same instants tick together for good, however late the
    // source wakes up: a window in that state has nothing more to show.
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
