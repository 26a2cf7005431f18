#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "-" is standard output. An existing regular file is replaced only when `replace` is set; a
// device or pipe (such as /dev/null) is written to as it is.

// Raises OutputError when `path` is not to be written, before any work is spent on it.
void CheckWritable(const std::string& path, bool replace);

// Writes the bytes whole or not at all: a file goes to a temporary file beside it, which is
// renamed over it only once everything is written and flushed to disk, and removed when anything
// fails. Raises OutputError, saying why.
void WriteOutput(const std::string& path, std::span<const std::uint8_t> bytes, bool replace);
