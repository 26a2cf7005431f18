#include "app/record/Recording.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "app/record/HeadlessStart.h"
#include "app/record/WindowPicture.h"
#include "ui/Unit1.h"

Schedule SteadyCycles(int cycles) {
  return {{0}, kSteadyCycleStart, kSteadyCycleStart + kCycleLength * cycles};
}

void Record(const Schedule& schedule, View view, const FrameHandler& frame) {
  HeadlessProgram program;
  ManualClock& clock = program.platform.clock;
  TForm1& form = *Form1;
  const Bitmap& paintArea = form.PaintBox1->Canvas.Image();
  std::optional<WindowPicture> window;
  if (view == View::Window) window.emplace(form, program.platform.application.Colors());

  std::optional<Bitmap> shown;
  auto press = schedule.presses.begin();
  for (;;) {
    // Until the first picture is shown, the recording's start is the next thing to reach.
    Ms next = shown ? schedule.end : schedule.start;
    if (const std::optional<TimePoint> due = clock.NextWakeUp()) {
      next = std::min<Ms>(next, std::chrono::ceil<std::chrono::milliseconds>(*due).count());
    }
    if (press != schedule.presses.end()) next = std::min(next, *press);
    if (next >= schedule.end) break;

    clock.AdvanceTo(std::chrono::milliseconds(next));
    for (; press != schedule.presses.end() && *press == next; ++press) form.Button1->Click();
    if (next < schedule.start) continue;
    const Bitmap& picture = window ? window->With(paintArea) : paintArea;
    if (shown && *shown == picture) continue;
    shown = picture;
    frame(next - schedule.start, picture);
  }
}
