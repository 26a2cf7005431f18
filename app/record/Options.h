#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/record/Recording.h"

// A command line that cannot be carried out; the message is one line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StillRequest {
  Ms time = 0;  // since the recording began
  std::string path;
};

struct RecordOptions {
  enum class Action { Record, Help, Version };
  Action action = Action::Record;
  Schedule schedule;
  View view = View::PaintArea;
  bool loop = true;
  std::vector<StillRequest> stills;
  std::string output;  // empty when only stills are asked for
  bool replace = false;
};

// The arguments after the program's name. Raises UsageError.
RecordOptions ParseArguments(std::span<const std::string_view> arguments);

std::string HelpText();
