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
  std::printf("platform %s, %zu ticks\n", QApplication::platformName().toUtf8().constData(),
              ticks_.size());
  std::vector<tick_report::Tick> ticks;
  for (const Tick& tick : ticks_) ticks.push_back({Millis(tick.at - pressAt_).count(), tick.timer});
  std::array<int, 4> intervals{};
  for (std::size_t i = 0; i < intervals.size(); ++i)
    intervals[i] = static_cast<int>(timers_[i]->Interval);
  if (!tick_report::Print(ticks, intervals)) return 1;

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
    for (const tick_report::Tick& tick : ticks) out << tick.ms << ',' << tick.timer << '\n';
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
