#pragma once

#include <cstdint>

// A colour value: red in bits 0-7, green in 8-15, blue in 16-23. With bit 31 set the low byte
// instead names a system colour, resolved by the window system when the colour is used.
using TGraphicsColor = std::int32_t;

constexpr TGraphicsColor RGBToColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return red | green << 8 | blue << 16;
}

inline constexpr TGraphicsColor clBlack = 0x00000000;
inline constexpr TGraphicsColor clBlue = 0x00FF0000;
inline constexpr TGraphicsColor clWhite = 0x00FFFFFF;
inline constexpr TGraphicsColor clBackground = static_cast<TGraphicsColor>(0x80000001u);

constexpr bool IsSystemColor(TGraphicsColor color) {
  return color < 0;
}
constexpr int SystemColorIndex(TGraphicsColor color) {
  return color & 0xFF;
}

// One pixel of an off-screen image, 0xFFRRGGBB: the 32-bit layout that both Qt's RGB32 images
// and Windows' 32-bit DIB sections use, so a backend can show the pixels without converting them.
using Pixel = std::uint32_t;

constexpr Pixel PixelOf(TGraphicsColor rgb) {
  const auto value = static_cast<std::uint32_t>(rgb);
  return 0xFF000000u | (value & 0xFFu) << 16 | (value & 0xFF00u) | (value >> 16 & 0xFFu);
}
