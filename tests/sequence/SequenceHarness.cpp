/*
 * Turns what a handler call drew back into Shift values and a colour, builds the expected
 * timelines, and compares the two step by step. Drawing is decoded by matching the canvas's damage
 * rectangles against cached signatures, each made by drawing one frame on a scratch canvas.
 * Expected steps start as phases, which Expand unrolls into single calls; Reference strings phases
 * into the undisturbed run, and Expected splices a scenario into it. The two clocks bend time or
 * refuse starts, so that the program leaves the undisturbed run in a controlled way.
 */
#include "tests/sequence/SequenceHarness.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <tuple>

#include "animation/Arithmetic.h"
#include "animation/Figures.h"

namespace sequence_test {

namespace {

// Indexed by Step::handler, so the order has to stay 0 for the button, then the timers by number.
const char* const kHandlerNames[] = {"Button1Click", "Timer1Timer", "Timer2Timer", "Timer3Timer",
                                     "Timer4Timer"};

// What one frame at a given Shift leaves in the damage list of a canvas of a given size, and a
// pixel whose last paint in that frame is the brush, so that it tells the colour drawn in.
struct FrameSignature {
  std::vector<TRect> damage;
  std::int32_t probeX = -1;
  std::int32_t probeY = -1;
};

// The returned reference stays valid while later calls add entries, because std::map does not move
// its nodes. DecodeFrames relies on this when it keeps a pointer to the last match.
const FrameSignature& SignatureOf(std::int32_t width, std::int32_t height, std::int32_t shift) {
  static std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, FrameSignature> cache;
  const auto key = std::make_tuple(width, height, shift);
  if (const auto found = cache.find(key); found != cache.end()) return found->second;

  constexpr TGraphicsColor kMarker = 0x00123456;
  TControlCanvas scratch([](int) { return clWhite; });
  scratch.Resize(width, height);
  scratch.Clear(clWhite);
  // Drops whatever the setup recorded, so that the signature holds the frame's own rectangles
  // only.
  scratch.ClearDamage();
  scratch.Brush.Color = kMarker;
  std::int32_t row = 0;
  DrawLattices(scratch, shift, row);

  FrameSignature signature;
  signature.damage.assign(scratch.Damage().begin(), scratch.Damage().end());
  const Bitmap& image = scratch.Image();
  // Takes the first marker pixel in row order; the outer condition ends the search once the inner
  // loop has found one. Without one, both coordinates stay -1.
  for (std::int32_t y = 0; y < image.Height() && signature.probeX < 0; ++y) {
    for (std::int32_t x = 0; x < image.Width(); ++x) {
      if (image.At(x, y) == PixelOf(kMarker)) {
        signature.probeX = x;
        signature.probeY = y;
        break;
      }
    }
  }
  return cache.emplace(key, std::move(signature)).first->second;
}

// Swaps the lowest and third bytes, since a pixel holds red and blue the other way round from a
// TGraphicsColor. Pixel 0x00C8A000 becomes 0x0000A0C8, which is kAmber; unswapped it would read as
// kTeal.
TGraphicsColor ColourOfPixel(Pixel pixel) {
  return static_cast<TGraphicsColor>((pixel >> 16 & 0xFFu) | (pixel & 0xFF00u) |
                                     (pixel & 0xFFu) << 16);
}

std::string IntervalsText(const Intervals& intervals) {
  std::string text;
  for (std::uint32_t interval : intervals) {
    if (!text.empty()) text += '/';
    text += std::to_string(interval);
  }
  return text;
}

}  // namespace

std::string TimerMask(const std::array<bool, 4>& enabled, const std::array<bool, 4>& running) {
  std::string mask;
  for (std::size_t i = 0; i < 4; ++i) {
    if (enabled[i] && running[i]) {
      mask += static_cast<char>('1' + i);
    } else if (enabled[i]) {
      mask += 'x';
    } else {
      mask += running[i] ? '?' : '.';
    }
  }
  return mask;
}

std::string ColourName(TGraphicsColor colour) {
  if (colour == kBlue) return "blue";
  if (colour == kAmber) return "amber";
  if (colour == kTeal) return "teal";
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(colour));
  return text;
}

// What is printed here has to stay in line with SameStep. `timersBefore` is in neither: Record
// fills it but Expand leaves it empty, so comparing it would make equal steps differ.
std::string Describe(const Step& step) {
  std::ostringstream text;
  text << step.time << " " << kHandlerNames[step.handler] << ":";
  if (step.frames.empty()) text << " draws nothing";
  for (std::size_t i = 0; i < step.frames.size(); ++i) text << " draws " << step.frames[i];
  if (!step.frames.empty()) text << " in " << ColourName(step.drawn);
  if (step.strayRects > 0) text << " and " << step.strayRects << " stray rectangles";
  if (step.failed) text << ", fails";
  text << " | Shift " << step.shift << ", " << ColourName(step.brush) << ", timers " << step.timers
       << ", intervals " << IntervalsText(step.intervals);
  return text.str();
}

bool SameStep(const Step& a, const Step& b) {
  return a.handler == b.handler && a.time == b.time && a.frames == b.frames &&
         a.strayRects == b.strayRects && (a.frames.empty() || a.drawn == b.drawn) &&
         a.failed == b.failed && a.shift == b.shift && a.brush == b.brush && a.timers == b.timers &&
         a.intervals == b.intervals;
}

::testing::AssertionResult SameSteps(const std::vector<Step>& actual,
                                     const std::vector<Step>& expected) {
  // The shared part is compared before the lengths, so the report names the first step that went
  // wrong rather than just a count.
  const std::size_t common = std::min(actual.size(), expected.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (SameStep(actual[i], expected[i])) continue;
    auto failure = ::testing::AssertionFailure();
    failure << "step " << i << " differs\n";
    // Up to three steps of context; the test on `i` keeps the unsigned subtraction from wrapping.
    // Printing one side is enough, as these steps already compared equal.
    for (std::size_t j = i < 3 ? 0 : i - 3; j < i; ++j)
      failure << "  both:     " << Describe(actual[j]) << "\n";
    return failure << "  expected: " << Describe(expected[i])
                   << "\n  actual:   " << Describe(actual[i]);
  }
  if (actual.size() != expected.size()) {
    auto failure = ::testing::AssertionFailure();
    failure << actual.size() << " steps, expected " << expected.size();
    if (actual.size() > common) failure << "; first extra: " << Describe(actual[common]);
    if (expected.size() > common) failure << "; first missing: " << Describe(expected[common]);
    return failure;
  }
  return ::testing::AssertionSuccess();
}

DecodedFrames DecodeFrames(const TControlCanvas& canvas, std::size_t firstRect, std::int32_t hint) {
  constexpr std::int64_t kSearch = 64;
  const std::span<const TRect> rects = canvas.Damage().subspan(firstRect);
  const std::int32_t width = canvas.Image().Width();
  const std::int32_t height = canvas.Image().Height();
  DecodedFrames decoded;
  const FrameSignature* last = nullptr;
  std::size_t position = 0;
  while (position < rects.size()) {
    const FrameSignature* match = nullptr;
    std::int32_t shift = 0;
    // Searches outwards from the hint, so if several Shifts give the same rectangles the nearest
    // wins, and the higher one on a tie. The sums are 64-bit, so a hint at the edge of the 32-bit
    // range does not overflow before Wrapped.
    for (std::int64_t distance = 0; distance <= kSearch && match == nullptr; ++distance) {
      for (const std::int64_t candidate : {hint + distance, hint - distance}) {
        shift = Wrapped(candidate);
        const FrameSignature& signature = SignatureOf(width, height, shift);
        const std::size_t size = signature.damage.size();
        // An empty signature would match anywhere without advancing `position`, and the outer loop
        // would never end.
        if (size > 0 && position + size <= rects.size() &&
            std::equal(signature.damage.begin(), signature.damage.end(),
                       rects.begin() + static_cast<std::ptrdiff_t>(position))) {
          match = &signature;
          break;
        }
      }
    }
    // There is no resynchronising: from the first mismatch on, all remaining rectangles count as
    // stray.
    if (match == nullptr) {
      decoded.strayRects = rects.size() - position;
      break;
    }
    decoded.shifts.push_back(shift);
    position += match->damage.size();
    last = match;
  }
  // The image holds only the final paint, so just the last frame's colour can be recovered;
  // earlier ones may be painted over.
  if (last != nullptr && last->probeX >= 0) {
    decoded.lastColour = ColourOfPixel(canvas.Image().At(last->probeX, last->probeY));
  }
  return decoded;
}

// One wake-up is pending at a time, and each call replaces it. With a delay of 100, a deadline of
// 480 wakes at 580.
void LateClock::WakeAt(TimerQueue& queue, std::optional<TimePoint> deadline) {
  queue_ = &queue;
  wake_.reset();
  if (deadline) wake_ = *deadline + At(delay(*deadline));
}

void LateClock::AdvanceTo(TimePoint time) {
  while (wake_ && *wake_ <= time) {
    // The clock moves before delivery, so the queue sees the late time and not the deadline; the
    // maximum keeps time from running backwards.
    now_ = std::max(now_, *wake_);
    const std::optional<TimePoint> before = wake_;
    queue_->DeliverDue();
    // DeliverDue is expected to call WakeAt with a new deadline. An unchanged wake-up would repeat
    // this loop forever.
    if (wake_ == before) throw std::logic_error("the timer queue did not move past a wake-up");
  }
  now_ = std::max(now_, time);
}

void RefusingClock::RefuseStartAfter(std::string timerName, int granted) {
  deferredName_ = std::move(timerName);
  deferredGrants_ = granted;
}

bool RefusingClock::Grant(std::string_view timerName) {
  if (deferredGrants_ >= 0 && timerName == deferredName_) {
    // With 1 granted, the first start lowers the count to 0 and passes; the second finds 0, sets
    // up the refusal before the base class is asked, and leaves -1, which switches the countdown
    // off.
    if (deferredGrants_-- == 0) RefuseNextStartOf(deferredName_);
  }
  return ManualClock::Grant(timerName);
}

Phase Press(Ms time, std::string after, Intervals intervals) {
  Phase phase;
  phase.handler = 0;
  phase.first = time;
  phase.after = std::move(after);
  phase.brushAfter = kBlue;
  phase.intervals = intervals;
  return phase;
}

Phase Moves(int timer, Ms first, int count, std::int32_t frame, TGraphicsColor colour,
            std::string during, std::string after, TGraphicsColor brushAfter) {
  Phase phase;
  phase.handler = timer;
  phase.first = first;
  phase.count = count;
  phase.frame = frame;
  // Timer1 counts up and the other timers count down: 35 ticks of Timer3 from 14 at 1480 end at
  // -20 at 2500.
  phase.step = timer == 1 ? 1 : -1;
  phase.colour = colour;
  phase.during = std::move(during);
  phase.after = std::move(after);
  phase.brushAfter = brushAfter;
  return phase;
}

Phase Flickers(int timer, Ms first, int count, std::int32_t frame, TGraphicsColor colour,
               std::string timers) {
  Phase phase = Moves(timer, first, count, frame, colour, timers, timers, colour);
  phase.step = 0;
  return phase;
}

Phase Pauses(int timer, Ms time, std::int32_t frame, TGraphicsColor colour, std::string after) {
  return Moves(timer, time, 1, frame, colour, after, after, colour);
}

std::vector<Step> Expand(const std::vector<Phase>& phases) {
  std::vector<Step> steps;
  for (const Phase& phase : phases) {
    for (int i = 0; i < phase.count; ++i) {
      const bool last = i + 1 == phase.count;
      Step step;
      step.handler = phase.handler;
      step.time = phase.first + Ms{30} * i;
      if (phase.frame) {
        step.shift = *phase.frame + phase.step * i;
        step.frames = {step.shift};
        step.drawn = phase.colour;
      } else {
        // A press resets Shift to 0 whatever the phase says.
        step.shift = phase.handler == 0 ? 0 : phase.shiftWithoutFrame;
      }
      step.failed = phase.fails;
      step.brush = last ? phase.brushAfter : phase.colour;
      step.timers = last ? phase.after : phase.during;
      step.intervals = phase.intervals;
      steps.push_back(std::move(step));
    }
  }
  // Phases may overlap in time; the stable sort interleaves them and keeps their given order at
  // equal times.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const Step& a, const Step& b) { return a.time < b.time; });
  return steps;
}

std::vector<Step> Reference(Ms until) {
  // Contracting from 0 in blue, then from 1450 on a cycle that repeats every 4100 ms.
  std::vector<Phase> phases{Press(0, "1..."), Moves(1, 30, 15, 1, kBlue, "1...", ".2..", kAmber)};
  // A cycle is two pauses of 1000 and two runs of 35 ticks: the second run ends at 3530 + 34 * 30
  // = 4550, and the next pause tick follows at 5550 = 1450 + 4100. Whole phases are added, so
  // steps beyond `until` are cut afterwards.
  for (Ms cycle = 0; 1450 + cycle <= until; cycle += 4100) {
    phases.push_back(Pauses(2, 1450 + cycle, 15, kAmber, "..3."));
    phases.push_back(Moves(3, 1480 + cycle, 35, 14, kAmber, "..3.", "...4", kTeal));
    phases.push_back(Pauses(4, 3500 + cycle, -20, kTeal, "1..."));
    phases.push_back(Moves(1, 3530 + cycle, 35, -19, kTeal, "1...", ".2..", kAmber));
  }
  std::vector<Step> steps = Expand(phases);
  std::erase_if(steps, [&](const Step& step) { return step.time > until; });
  return steps;
}

std::vector<Step> Expected(const Scenario& scenario) {
  // Needs at least one phase, with the earliest first; steps before it come from the reference,
  // and the one at exactly that time is dropped in favour of the phase.
  const Ms start = scenario.phases.front().first;
  std::vector<Step> steps = Reference(start);
  std::erase_if(steps, [&](const Step& step) { return step.time >= start; });

  std::vector<Step> rest = Expand(scenario.phases);
  if (scenario.resume) {
    // Cut short by the shift, so that the moved steps end by `until`: with 9000 and a shift of
    // 5000 the reference runs to 4000, and its tick at 30 lands at 5030.
    for (Step step : Reference(scenario.until - scenario.resume->by)) {
      if (step.time < scenario.resume->from) continue;
      step.time += scenario.resume->by;
      rest.push_back(std::move(step));
    }
  }
  std::stable_sort(rest.begin(), rest.end(),
                   [](const Step& a, const Step& b) { return a.time < b.time; });
  for (Step& step : rest) {
    if (step.time <= scenario.until) steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace sequence_test
