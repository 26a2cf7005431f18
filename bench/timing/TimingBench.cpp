// Runs the program's window on the Qt timer source, presses its button, follows the animation
// for a number of full cycles and reports how punctual the ticks were and how much CPU the
// process spent per second of animation. With --empty-ticks it instead runs one more timer of
// the same 30 ms through the same machinery with a handler that draws nothing, for what a tick
// costs before any drawing.
//
//   timing_bench [--cycles N] [--ticks FILE] [--empty-ticks SECONDS]
//
// Qt's platform is chosen as for the program, e.g. QT_QPA_PLATFORM=offscreen or DISPLAY=:1.

#include <time.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/timing/Measure.h"
#include "platform/Platform.h"
#include "platform/TimerQueue.h"
#include "ui/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr auto kSettle = std::chrono::milliseconds(500);

struct Tick {
  Clock::time_point at;
  int timer;  // 1 ... 4
};

struct Options {
  int cycles = 10;
  std::string ticksFile;
  int emptyTickSeconds = 0;
};

Options ParseOptions(int argc, char* argv[]) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc) {
      options.cycles = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
      options.ticksFile = argv[++i];
    } else if (std::strcmp(argv[i], "--empty-ticks") == 0 && i + 1 < argc) {
      options.emptyTickSeconds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--cycles N] [--ticks FILE] [--empty-ticks SECONDS]\n",
                   argv[0]);
      std::exit(2);
    }
  }
  return options;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Percentile(std::vector<double> values, double p) {
  std::ranges::sort(values);
  const auto index =
      static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

QWidget& MainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->findChild<QPushButton*>() != nullptr) return *widget;
  }
  std::fprintf(stderr, "no main window\n");
  std::exit(1);
}

class Recorder {
 public:
  explicit Recorder(const Options& options) : options_(options) { ticks_.reserve(4096); }

  // Every handled tick is stamped before the handler runs.
  void Wrap(TTimer& timer, int number) {
    timers_[static_cast<std::size_t>(number - 1)] = &timer;
    timer.OnTimer = [this, number, handler = timer.OnTimer](TObject* sender) {
      ticks_.push_back({Clock::now(), number});
      const double before = ThreadCpuSeconds();
      handler(sender);
      handlerCpu_ += ThreadCpuSeconds() - before;
      if (number == 2 && ++pauses_ == options_.cycles + 1) Finish();
    };
  }

  void Press() {
    pressCpu_ = CpuSeconds();
    pressAt_ = Clock::now();
    MainWindow().findChild<QPushButton*>()->click();
  }

  int Report() const;

 private:
  void Finish() {
    endCpu_ = CpuSeconds();
    endAt_ = Clock::now();
    QTimer::singleShot(0, [] { MainWindow().close(); });
  }

  const Options& options_;
  std::vector<Tick> ticks_;
  int pauses_ = 0;
  double handlerCpu_ = 0;  // inside the handlers, that is drawing the frames
  std::array<const TTimer*, 4> timers_{};
  Clock::time_point pressAt_, endAt_;
  double pressCpu_ = 0, endCpu_ = 0;
};

int Recorder::Report() const {
  std::vector<double> steps;  // a moving tick after the tick before it
  std::vector<Clock::time_point> cycleStarts;
  for (std::size_t i = 0; i < ticks_.size(); ++i) {
    const Tick& tick = ticks_[i];
    if (tick.timer == 2) cycleStarts.push_back(tick.at);
    if (i > 0 && (tick.timer == 1 || tick.timer == 3)) {
      steps.push_back(Millis(tick.at - ticks_[i - 1].at).count());
    }
  }
  if (cycleStarts.size() < 2 || steps.empty()) {
    std::fprintf(stderr, "too few ticks recorded\n");
    return 1;
  }

  std::printf("platform %s, %zu ticks, %zu full cycles\n",
              QApplication::platformName().toUtf8().constData(), ticks_.size(),
              cycleStarts.size() - 1);
  std::printf(
      "moving tick interval (ms, goal 30): median %.3f  p5 %.3f  p95 %.3f  min %.3f  max %.3f\n",
      Percentile(steps, 50), Percentile(steps, 5), Percentile(steps, 95),
      *std::ranges::min_element(steps), *std::ranges::max_element(steps));
  std::printf("cycle lengths (ms, goal 4100 within 1):");
  double worst = 0;
  for (std::size_t i = 1; i < cycleStarts.size(); ++i) {
    const double length = Millis(cycleStarts[i] - cycleStarts[i - 1]).count();
    worst = std::max(worst, std::abs(length - kCycleMs));
    std::printf(" %.3f", length);
  }
  const auto cycles = static_cast<double>(cycleStarts.size() - 1);
  const double drift = Millis(cycleStarts.back() - cycleStarts.front()).count() - cycles * kCycleMs;
  std::printf("\nworst cycle error %.3f ms; drift over %.0f cycles %+.3f ms\n", worst, cycles,
              drift);

  // Each tick is due one interval of its timer after the tick before it, the first one after the
  // press; how late it came is what the timer source and the system added. A tick that starts
  // another timer later than the queue's tolerance starts it from the moment of the start, which
  // is taken as the tick's own time (the start follows a few microseconds later), and the
  // schedule goes on from there: the drift above is the sum of those restarts' lateness.
  const Millis tolerance = TimerQueue::kOnTimeTolerance;
  std::vector<double> lateness;
  Millis due(0);
  Millis restartedBy(0);
  int restarts = 0;
  for (std::size_t i = 0; i < ticks_.size(); ++i) {
    const Tick& tick = ticks_[i];
    if (i > 0 && tick.timer != ticks_[i - 1].timer && Millis(lateness.back()) > tolerance) {
      due += Millis(lateness.back());
      restartedBy += Millis(lateness.back());
      ++restarts;
    }
    due += std::chrono::milliseconds(timers_[static_cast<std::size_t>(tick.timer - 1)]->Interval);
    lateness.push_back(Millis(tick.at - pressAt_).count() - due.count());
  }
  std::printf(
      "tick lateness against the schedule (ms): median %.3f  p95 %.3f  max %.3f; "
      "%td ticks later than %.0f ms, %d of them starting the next phase afresh, %+.3f ms in all\n",
      Percentile(lateness, 50), Percentile(lateness, 95), *std::ranges::max_element(lateness),
      std::ranges::count_if(lateness, [&](double late) { return Millis(late) > tolerance; }),
      tolerance.count(), restarts, restartedBy.count());

  const double wall = std::chrono::duration<double>(endAt_ - pressAt_).count();
  const double cpu = endCpu_ - pressCpu_;
  std::printf("CPU while animating: %.3f s in %.3f s = %.3f %% of one core\n", cpu, wall,
              100.0 * cpu / wall);
  std::printf(
      "of which in the handlers: %.1f us per tick; the rest (showing the frame, the event "
      "loop, waking up): %.1f us per tick\n",
      1e6 * handlerCpu_ / static_cast<double>(ticks_.size()),
      1e6 * (cpu - handlerCpu_) / static_cast<double>(ticks_.size()));

  if (!options_.ticksFile.empty()) {
    std::ofstream out(options_.ticksFile);
    out << "ms_since_press,timer\n";
    for (const Tick& tick : ticks_)
      out << Millis(tick.at - pressAt_).count() << ',' << tick.timer << '\n';
  }
  return 0;
}

// A timer of the window's step interval whose handler does nothing, left to run for a while.
int RunEmptyTicks(int seconds) {
  auto& timer = static_cast<TTimer&>(Form1->InsertComponent(std::make_unique<TTimer>(Form1)));
  long ticks = 0;
  Clock::time_point start;
  double startCpu = 0;
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 1) {
      start = Clock::now();
      startCpu = CpuSeconds();
    } else if (Clock::now() - start >= std::chrono::seconds(seconds)) {
      const double cpu = CpuSeconds() - startCpu;
      const double wall = std::chrono::duration<double>(Clock::now() - start).count();
      std::printf("platform %s, %ld empty ticks in %.3f s: %.3f %% of one core, %.1f us per tick\n",
                  QApplication::platformName().toUtf8().constData(), ticks - 1, wall,
                  100.0 * cpu / wall, 1e6 * cpu / static_cast<double>(ticks - 1));
      timer.Enabled = false;
      MainWindow().close();
    }
  };
  QTimer::singleShot(kSettle, [&timer] { timer.Interval = kStepInterval; });
  Application->Run();
  return ticks > 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const Options options = ParseOptions(argc, argv);
  // The program's own start-up, without the command line it does not read.
  std::array<char*, 2> programName{argv[0], nullptr};
  const Platform platform(1, programName.data());
  RequireDerivedFormResource = true;
  Application->Initialize();
  Application->CreateForm(Form1);
  if (Form1 == nullptr) return 1;
  if (options.emptyTickSeconds > 0) return RunEmptyTicks(options.emptyTickSeconds);

  Recorder recorder(options);
  const std::array timers{Form1->Timer1, Form1->Timer2, Form1->Timer3, Form1->Timer4};
  for (std::size_t i = 0; i < timers.size(); ++i)
    recorder.Wrap(*timers[i], static_cast<int>(i) + 1);

  QTimer::singleShot(kSettle, [&recorder] { recorder.Press(); });
  Application->Run();
  return recorder.Report();
}
