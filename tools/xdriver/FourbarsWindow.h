#pragma once

// What Fourbars' window looks like from outside, on an X server, and how to tell from the
// pixels of its paint area which frame of the animation it shows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/xdriver/XDriver.h"

namespace fourbars_window {

inline constexpr std::string_view kTitle = "Form1";
inline constexpr int kLeft = 928;
inline constexpr int kTop = 114;
inline constexpr int kClientWidth = 429;
inline constexpr int kClientHeight = 495;

// The paint area, relative to the client area.
inline constexpr int kPaintLeft = 10;
inline constexpr int kPaintTop = 30;
inline constexpr int kPaintSize = 400;

// Button1's rectangle, relative to the client area, and the point a click aims at.
inline constexpr int kButtonLeft = 8;
inline constexpr int kButtonTop = 432;
inline constexpr int kButtonWidth = 75;
inline constexpr int kButtonHeight = 25;
inline constexpr int kButtonCentreX = kButtonLeft + kButtonWidth / 2;
inline constexpr int kButtonCentreY = kButtonTop + kButtonHeight / 2;

// Pixels as the X server returns them, 0x00RRGGBB. The desktop colour is the fixed colour the
// program uses for the window's background where the window system has none, as on X11.
inline constexpr std::uint32_t kDesktop = 0x3A6EA5;  // RGB(58, 110, 165)
inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kBlue = 0x0000FF;
inline constexpr std::uint32_t kAmber = 0xC8A000;  // RGB(200, 160, 0)
inline constexpr std::uint32_t kTeal = 0x00A0C8;   // RGB(0, 160, 200)

enum class Fill { Blue, Amber, Teal };
std::string_view NameOf(Fill fill);
std::uint32_t PixelOf(Fill fill);

// The fill colour and the shift of the frame on the paint area.
struct Reading {
  Fill fill;
  int shift;
  bool operator==(const Reading&) const = default;
};

// Read from the left bar of the figure whose reference point is (100, 200): its interior starts
// at column 109 + shift on row 40 of the paint area, and left of it lies only the bar's black
// border, the black it swept over, or untouched background, for every shift from -20 to 15.
// Empty when that stretch of row 40 shows no fill colour, as before the first frame.
inline constexpr int kReadingRow = 40;
inline constexpr int kInteriorAtShiftZero = 109;
inline constexpr int kMostExpanded = -20;
inline constexpr int kMostContracted = 15;
std::optional<Reading> ReadFrame(const xdriver::Image& paintArea);

// The frames after a press, in the order they are drawn: contracting from 0 in blue, the pause's
// frame in amber, expanding in amber, the pause's frame in teal, contracting from -20 in teal, the
// pause's frame in amber, and the next expansion. Step 0 stands for the paint area before any
// frame; only its place in the list counts.
std::vector<Reading> FramesAfterPress();

// The first step at or after `from` that shows `reading` (step 0 for no reading at all).
std::optional<std::size_t> StepOf(const std::vector<Reading>& frames, std::size_t from,
                                  const std::optional<Reading>& reading);

// Whether every pixel of the image is `background`, by default the desktop colour.
bool Untouched(const xdriver::Image& paintArea, std::uint32_t background = kDesktop);

// What the client area shows besides the paint area's frames: the first pixel off the button that
// is not `background`, if any, and how many pixels of the button are not.
struct WindowPicture {
  std::optional<std::pair<int, int>> stray;
  int buttonPixels = 0;
};
WindowPicture LookAt(const xdriver::Image& window, std::uint32_t background);

xdriver::Image PaintAreaOf(const xdriver::Image& window);

}  // namespace fourbars_window
