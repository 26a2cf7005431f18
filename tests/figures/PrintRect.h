#pragma once

#include <ostream>

#include "platform/Canvas.h"

// Failures show a rectangle by its corners rather than by its bytes.
inline void PrintTo(const TRect& rect, std::ostream* out) {
  *out << "(" << rect.Left << ", " << rect.Top << ", " << rect.Right << ", " << rect.Bottom << ")";
}
