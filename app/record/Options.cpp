#include "app/record/Options.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// Long enough for any showing, short enough that no time in nanoseconds comes near overflow.
constexpr Ms kLongestTime = 24 * 60 * 60 * 1000;
constexpr int kMostCycles = 1000;
// After the last press, unless told otherwise: its blue contraction, the pause, the expansion,
// the pause, and one whole cycle after that.
constexpr Ms kTimeAfterLastPress = kSteadyCycleStart + kCycleLength;

std::int64_t Number(std::string_view option, std::string_view text, std::int64_t least,
                    std::int64_t most) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text.front() == '-' || error != std::errc() ||
      end != text.data() + text.size()) {
    throw UsageError(std::string(option) + ": '" + std::string(text) + "' is not a whole number");
  }
  if (value < least || value > most) {
    throw UsageError(std::string(option) + ": " + std::string(text) + " is outside " +
                     std::to_string(least) + " … " + std::to_string(most));
  }
  return value;
}

Ms Time(std::string_view option, std::string_view text) {
  return Number(option, text, 0, kLongestTime);
}

// The options as given, before they are checked against each other.
struct Given {
  std::optional<int> cycles;
  bool fromStart = false;
  std::vector<Ms> presses;
  std::optional<Ms> duration;
  std::optional<std::string> output;
};

// An option that takes one value: a second one would silently replace the first, so it is
// refused.
template <class T>
void Once(std::optional<T>& slot, std::string_view option, T value) {
  if (slot) throw UsageError(std::string(option) + " is given twice; it takes one value");
  slot = std::move(value);
}

}  // namespace

RecordOptions ParseArguments(std::span<const std::string_view> arguments) {
  RecordOptions options;
  Given given;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view option = arguments[i];
    std::optional<std::string_view> attached;
    if (option.starts_with("--")) {
      if (const std::size_t equals = option.find('='); equals != std::string_view::npos) {
        attached = option.substr(equals + 1);
        option = option.substr(0, equals);
      }
    }
    const auto value = [&]() -> std::string_view {
      if (attached) return *attached;
      if (i + 1 == arguments.size()) throw UsageError(std::string(option) + " needs a value");
      return arguments[++i];
    };
    const auto flag = [&] {
      if (attached) throw UsageError(std::string(option) + " takes no value");
    };

    if (option == "--help" || option == "-h") {
      flag();
      options.action = RecordOptions::Action::Help;
    } else if (option == "--version") {
      flag();
      options.action = RecordOptions::Action::Version;
    } else if (option == "--press") {
      const std::string_view list = value();
      for (std::size_t start = 0;;) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        given.presses.push_back(Time(option, list.substr(start, comma - start)));
        if (comma == list.size()) break;
        start = comma + 1;
      }
    } else if (option == "--cycles") {
      Once(given.cycles, option, static_cast<int>(Number(option, value(), 1, kMostCycles)));
    } else if (option == "--from-start") {
      flag();
      given.fromStart = true;
    } else if (option == "--duration") {
      Once(given.duration, option, Number(option, value(), 10, kLongestTime));
    } else if (option == "--window") {
      flag();
      options.view = View::Window;
    } else if (option == "--loop" || option == "--no-loop") {
      flag();
      options.loop = option == "--loop";
    } else if (option == "--still") {
      const std::string_view still = value();
      const std::size_t colon = still.find(':');
      if (colon == std::string_view::npos || colon + 1 == still.size()) {
        throw UsageError("--still: '" + std::string(still) + "' is not MS:FILE.png");
      }
      options.stills.push_back(
          {Time(option, still.substr(0, colon)), std::string(still.substr(colon + 1))});
    } else if (option == "-o" || option == "--output") {
      std::string output(value());
      if (output.empty()) throw UsageError(std::string(option) + " needs a file name");
      Once(given.output, option, std::move(output));
    } else if (option == "--force") {
      flag();
      options.replace = true;
    } else if (option.starts_with("-") && option != "-") {
      throw UsageError("unknown option " + std::string(option));
    } else {
      throw UsageError("unexpected argument '" + std::string(option) + "'");
    }
  }
  if (options.action != RecordOptions::Action::Record) return options;
  options.output = given.output.value_or("");

  if (given.fromStart || !given.presses.empty() || given.duration) {
    if (given.cycles) {
      throw UsageError(
          "--cycles is for the steady cycle; --from-start, --press and --duration "
          "record from start-up");
    }
    std::vector<Ms> presses = given.presses.empty() ? std::vector<Ms>{0} : given.presses;
    std::ranges::sort(presses);
    const Ms end = given.duration.value_or(presses.back() + kTimeAfterLastPress);
    if (presses.back() >= end) {
      throw UsageError("--press: " + std::to_string(presses.back()) +
                       " is not before the end of the recording at " + std::to_string(end));
    }
    options.schedule = {std::move(presses), 0, end};
  } else {
    options.schedule = SteadyCycles(given.cycles.value_or(1));
  }

  const Ms length = options.schedule.end - options.schedule.start;
  std::vector<std::string> named;
  if (!options.output.empty()) named.push_back(options.output);
  for (const StillRequest& still : options.stills) {
    if (still.time > length) {
      throw UsageError("--still: " + std::to_string(still.time) +
                       " is after the end of the recording at " + std::to_string(length));
    }
    if (still.path == "-") throw UsageError("--still: a still goes to a file, not to '-'");
    if (std::ranges::find(named, still.path) != named.end()) {
      throw UsageError(still.path + " is named twice");
    }
    named.push_back(still.path);
  }
  if (options.output.empty() && options.stills.empty()) {
    throw UsageError("no output: -o FILE writes the recording (- for standard output)");
  }
  return options;
}

std::string HelpText() {
  return R"(Usage: fourbars-record [OPTION]... -o FILE.gif

Runs Fourbars without a display on a simulated clock, presses Button1 at the given times, and
writes what the paint area shows as an animated GIF: one frame per change of the picture, each
with its exact delay.

  -o, --output FILE    the GIF to write; - writes it to standard output
      --force          replace FILE (and still files) if they exist
      --cycles N       N cycles of the steady animation after a press at 0, from the first
                       step of the second contraction to the pause that ends the cycle, so
                       that the file loops without a seam: 4100 ms a cycle (default 1, at
                       most 1000)
      --from-start     record from start-up instead: the window's colour before the press
                       and the first, blue contraction included
      --press MS[,MS...]  press Button1 at these times after start-up (default 0); implies
                       --from-start; may be given more than once. A press in the same
                       millisecond as a tick comes after it
      --duration MS    how long to record from start-up (default: the last press + 7630 ms,
                       its blue contraction and a whole cycle after it); implies --from-start
      --window         the whole client area with the button, not just the paint area
      --loop           make viewers loop the animation (default)
      --no-loop        play it once
      --still MS:FILE.png  also write the picture at MS since the recording began as a PNG;
                       may be given more than once
  -h, --help           show this help
      --version        show the version

Times are whole milliseconds, at most 86400000 (a day). The options that take one value, apart
from --press and --still, are given at most once.
Exit status: 0 when everything was written; 1 when an output exists already (without --force,
and then nothing is written) or a write failed; 2 for a bad command line.
)";
}
