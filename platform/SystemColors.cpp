#include "platform/SystemColors.h"

TGraphicsColor FixedSystemColor(int index) {
  constexpr int kDesktop = SystemColorIndex(clBackground);
  return index == kDesktop ? RGBToColor(58, 110, 165) : RGBToColor(192, 192, 192);
}
