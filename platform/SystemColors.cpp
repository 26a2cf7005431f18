#include "platform/SystemColors.h"

SystemColors::SystemColors(std::optional<TGraphicsColor> desktop)
    : desktop_(desktop.value_or(RGBToColor(58, 110, 165))) {}

TGraphicsColor SystemColors::Of(int index) const {
  constexpr int kDesktop = SystemColorIndex(clBackground);
  return index == kDesktop ? desktop_ : RGBToColor(192, 192, 192);
}
