#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/record/Recording.h"
#include "platform/Canvas.h"

// The picture shown at each of a few times, taken from the frames as they pass.
class Stills {
 public:
  explicit Stills(std::vector<Ms> times);

  // Frames in order, as Record hands them on.
  void Add(Ms time, const Bitmap& picture);
  // The picture at each time, in the order given; a time after the last frame gets that frame.
  std::vector<Bitmap> Take();

 private:
  std::vector<Ms> times_;
  std::vector<std::optional<Bitmap>> pictures_;
  std::optional<Bitmap> last_;
};

// The picture as an 8-bit RGB PNG file, made with libpng.
std::vector<std::uint8_t> EncodePng(const Bitmap& picture);
