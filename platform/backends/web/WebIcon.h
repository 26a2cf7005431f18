#pragma once

#include <cstddef>
#include <span>

namespace widgetset {

// One of MAINICON's pictures, a PNG file of size × size pixels.
struct IconPicture {
  int size;
  const unsigned char* png;
  std::size_t bytes;
};

std::span<const IconPicture> IconPictures();

}  // namespace widgetset
