/*
 * Turns the pixels of a grabbed window into a place in the animation. A caller cuts the paint area
 * out of the window's picture, reads fill colour and shift from one row of it, and looks that
 * reading up in the list of expected frames, from the step reached last. Two further checks
 * compare pixels with a background colour instead of reading a frame.
 */
#include "tools/xdriver/FourbarsWindow.h"

#include <algorithm>

namespace fourbars_window {

std::string_view NameOf(Fill fill) {
  switch (fill) {
    case Fill::Blue:
      return "blue";
    case Fill::Amber:
      return "amber";
    case Fill::Teal:
      return "teal";
  }
  return "?";
}

std::uint32_t PixelOf(Fill fill) {
  switch (fill) {
    case Fill::Blue:
      return kBlue;
    case Fill::Amber:
      return kAmber;
    case Fill::Teal:
      return kTeal;
  }
  return kBlack;
}

std::optional<Reading> ReadFrame(const xdriver::Image& paintArea) {
  // Scans columns 89 to 124 from the left, so the first fill pixel met is the interior's left
  // edge: amber at column 97 gives shift -12.
  for (int column = kInteriorAtShiftZero + kMostExpanded;
       column <= kInteriorAtShiftZero + kMostContracted; ++column) {
    const std::uint32_t pixel = paintArea.At(column, kReadingRow);
    for (const Fill fill : {Fill::Blue, Fill::Amber, Fill::Teal}) {
      if (pixel == PixelOf(fill)) return Reading{fill, column - kInteriorAtShiftZero};
    }
  }
  return {};
}

std::vector<Reading> FramesAfterPress() {
  std::vector<Reading> frames{{Fill::Blue, 0}};
  for (int s = 1; s <= 15; ++s) frames.push_back({Fill::Blue, s});
  // Shift 15 is step 16 and shift -20 is step 51; teal then takes steps 52 to 87 and the second
  // amber run 88 to 123.
  for (int s = 15; s >= -20; --s) frames.push_back({Fill::Amber, s});
  for (int s = -20; s <= 15; ++s) frames.push_back({Fill::Teal, s});
  for (int s = 15; s >= -20; --s) frames.push_back({Fill::Amber, s});
  return frames;
}

std::optional<std::size_t> StepOf(const std::vector<Reading>& frames, std::size_t from,
                                  const std::optional<Reading>& reading) {
  if (!reading) return from == 0 ? std::optional<std::size_t>(0) : std::nullopt;
  // Both amber runs hold the same readings, so `from` decides between them: amber at shift 0 is
  // step 31 from 16, but step 103 from 52.
  for (std::size_t k = std::max<std::size_t>(from, 1); k < frames.size(); ++k) {
    if (frames[k] == *reading) return k;
  }
  return {};
}

bool Untouched(const xdriver::Image& paintArea, std::uint32_t background) {
  return std::ranges::all_of(paintArea.pixels, [=](std::uint32_t p) { return p == background; });
}

WindowPicture LookAt(const xdriver::Image& window, std::uint32_t background) {
  WindowPicture picture;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const bool onButton = x >= kButtonLeft && x < kButtonLeft + kButtonWidth && y >= kButtonTop &&
                            y < kButtonTop + kButtonHeight;
      if (onButton) {
        picture.buttonPixels += window.At(x, y) != background;
      } else if (!picture.stray && window.At(x, y) != background) {
        picture.stray = std::pair(x, y);
      }
    }
  }
  return picture;
}

xdriver::Image PaintAreaOf(const xdriver::Image& window) {
  xdriver::Image area{kPaintSize, kPaintSize, {}};
  area.pixels.reserve(static_cast<std::size_t>(kPaintSize) * kPaintSize);
  for (int y = 0; y < kPaintSize; ++y) {
    for (int x = 0; x < kPaintSize; ++x)
      area.pixels.push_back(window.At(kPaintLeft + x, kPaintTop + y));
  }
  return area;
}

}  // namespace fourbars_window
