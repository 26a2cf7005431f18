#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/record/GifEncoder.h"
#include "app/record/Options.h"
#include "app/record/OutputFile.h"
#include "app/record/Recording.h"
#include "app/record/Stills.h"
#include "platform/os/posix/DescriptorLimit.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// One line on standard error, rewritten in place a few times a second, when it is a terminal.
class Progress {
 public:
  Progress() : shown_(::isatty(STDERR_FILENO) == 1) {}

  void Update(const char* stage, int frames, Ms simulated) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    std::fprintf(stderr, "\r%s: %d frames, %.2f s simulated, %.2f s elapsed\033[K", stage, frames,
                 static_cast<double>(simulated) / 1000, Seconds(now - start_));
  }
  void Clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }

 private:
  bool shown_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_ = start_;
};

// Standard input, output and error, the GIF when it goes to a file or device, and one still at a
// time.
unsigned DescriptorsNeeded(const RecordOptions& options) {
  return 3 + (options.output.empty() || options.output == "-" ? 0 : 1) +
         (options.stills.empty() ? 0 : 1);
}

int Run(const RecordOptions& options) {
  if (const std::optional<std::string> tooFew =
          posix::MakeRoomForDescriptors(DescriptorsNeeded(options), "the recording")) {
    throw std::runtime_error(*tooFew);
  }
  if (!options.output.empty()) CheckWritable(options.output, options.replace);
  for (const StillRequest& still : options.stills) CheckWritable(still.path, options.replace);

  std::vector<Ms> stillTimes;
  for (const StillRequest& still : options.stills) stillTimes.push_back(still.time);
  Stills stills(std::move(stillTimes));
  Progress progress;
  int colourFrames = 0;
  int frames = 0;
  const auto each = [&](Ms time, const Bitmap& picture) {
    stills.Add(time, picture);
    progress.Update("recording", ++frames, time);
  };
  // Opened before the recording, so that the frames go to it as they are made.
  std::optional<OutputFile> gifFile;
  if (!options.output.empty()) gifFile.emplace(options.output, options.replace);
  int gifFrames = 0;
  if (gifFile) {
    gifFrames = RecordGif(
        options.schedule, options.view, options.loop,
        [&](std::span<const std::uint8_t> bytes) { gifFile->Write(bytes); },
        [&](Ms time, const Bitmap&) { progress.Update("finding colours", ++colourFrames, time); },
        each);
  } else {
    Record(options.schedule, options.view, each);
  }
  progress.Clear();

  const Ms length = options.schedule.end - options.schedule.start;
  std::vector<Bitmap> pictures = stills.Take();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    WriteOutput(options.stills[i].path, EncodePng(pictures[i]), options.replace);
  }
  if (gifFile) {
    gifFile->Commit();
    std::fprintf(stderr, "fourbars-record: %s: %d frames, %llu bytes, %.2f s\n",
                 options.output == "-" ? "standard output" : options.output.c_str(), gifFrames,
                 static_cast<unsigned long long>(gifFile->Written()),
                 static_cast<double>(length) / 1000);
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
  RecordOptions options;
  try {
    options = ParseArguments(arguments);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "fourbars-record: %s (see --help)\n", error.what());
    return 2;
  }
  if (options.action == RecordOptions::Action::Help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options.action == RecordOptions::Action::Version) {
    std::printf("fourbars-record %s\n", FOURBARS_VERSION);
    return 0;
  }
  RemoveTemporaryFilesOnSignals();
  ReportReadersThatGoAway();
  try {
    return Run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fourbars-record: %s\n", error.what());
    return 1;
  }
}
