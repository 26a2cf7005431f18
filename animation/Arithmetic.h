#pragma once

#include <cstdint>

// The low 32 bits of a wider result, read as a signed value: signed 32-bit arithmetic that wraps
// around at the ends of its range instead of overflowing.
constexpr std::int32_t Wrapped(std::int64_t value) {
  return static_cast<std::int32_t>(value);
}
