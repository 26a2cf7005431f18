#pragma once

#include <cstdint>

#include "platform/Colors.h"

// The animation's one counter: how far every bar has been pulled towards its figure's centre.
extern std::int32_t Shift;

struct ColorComponents {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// Contracting after a press is drawn in blue, expanding in amber, and every later contracting
// phase in teal.
inline constexpr TGraphicsColor kPressColor = clBlue;
inline constexpr ColorComponents kAmber{200, 160, 0};
inline constexpr ColorComponents kTeal{0, 160, 200};

// Contracting ends once Shift has reached kContractedShift, expanding once it has come down to
// kExpandedShift.
inline constexpr std::int32_t kContractedShift = 15;
inline constexpr std::int32_t kExpandedShift = -20;

// Milliseconds between the steps of a moving phase. The pauses keep the timers' default second.
inline constexpr std::uint32_t kStepInterval = 30;
