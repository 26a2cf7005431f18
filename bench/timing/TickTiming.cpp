// Runs the program's own start-up on the build's backend (Qt, or the Windows API under Wine or
// Windows), presses Button1 from a timer of its own half a second after the loop starts, stamps
// every handled tick before its handler runs, follows a number of full cycles and closes the
// window: how punctual the timer source is, from inside, on either backend.
//
//   tick_timing [CYCLES]

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/timing/TickReport.h"
#include "platform/Platform.h"
#include "ui/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

}  // namespace

int main(int argc, char* argv[]) {
  const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::array<char*, 2> programName{argv[0], nullptr};
  const Platform platform(1, programName.data());
  RequireDerivedFormResource = true;
  Application->Initialize();
  Application->CreateForm(Form1);
  if (Form1 == nullptr) return 1;

  std::vector<Clock::time_point> stamps;
  std::vector<int> timers;
  stamps.reserve(static_cast<std::size_t>(cycles + 2) * kTicksPerCycle);
  int pauses = 0;
  const std::array watched{Form1->Timer1, Form1->Timer2, Form1->Timer3, Form1->Timer4};
  for (std::size_t i = 0; i < watched.size(); ++i) {
    TTimer& timer = *watched[i];
    const int number = static_cast<int>(i) + 1;
    timer.OnTimer = [&, number, handler = timer.OnTimer](TObject* sender) {
      stamps.push_back(Clock::now());
      timers.push_back(number);
      handler(sender);
      if (number == 2 && ++pauses == cycles + 1) Form1->UserClosed();
    };
  }

  // The press is a tick itself, and the periods it starts count from its due time, which the
  // schedule of the ticks after it therefore starts from.
  auto& press = static_cast<TTimer&>(Form1->InsertComponent(std::make_unique<TTimer>(Form1)));
  press.OnTimer = [&](TObject*) {
    press.Enabled = false;
    Form1->Button1->OnClick(Form1->Button1);
  };
  constexpr int kPressAfterMs = 500;
  const Clock::time_point pressed = Clock::now() + std::chrono::milliseconds(kPressAfterMs);
  press.Interval = kPressAfterMs;
  Application->Run();

  std::vector<tick_report::Tick> ticks;
  for (std::size_t i = 0; i < stamps.size(); ++i)
    ticks.push_back({Millis(stamps[i] - pressed).count(), timers[i]});
  std::array<int, 4> intervals{};
  for (std::size_t i = 0; i < watched.size(); ++i)
    intervals[i] = static_cast<int>(watched[i]->Interval);
  std::printf("%zu ticks\n", ticks.size());
  return tick_report::Print(ticks, intervals) ? 0 : 1;
}
