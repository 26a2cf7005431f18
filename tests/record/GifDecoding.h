#pragma once

// Reads a GIF back with giflib's decoder and lays its frames over one another as a viewer does,
// so that tests can compare what a viewer shows with what the window drew.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/Canvas.h"

namespace record_test {

struct DecodedFrame {
  std::int64_t start = 0;  // hundredths since the first frame
  int delay = 0;           // hundredths
  int disposal = 0;
  int transparent = -1;
  TRect rect;  // where the frame's image lies
  // The frame's own pixels, as palette indices, row by row over `rect`.
  std::vector<std::uint8_t> indices;
  // What the screen shows while the frame is up.
  Bitmap shown{0, 0, 0};
};

struct DecodedGif {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<Pixel> palette;
  bool loops = false;
  std::vector<DecodedFrame> frames;
  std::int64_t length = 0;  // hundredths, all delays together
};

// Fails the calling test (through ADD_FAILURE) when the bytes are no GIF giflib reads.
DecodedGif DecodeGif(std::span<const std::uint8_t> bytes);

// The frame shown at `hundredths`, or the last one after the end.
const DecodedFrame& FrameAt(const DecodedGif& gif, std::int64_t hundredths);

}  // namespace record_test
