#pragma once

#include <optional>

#include "platform/Colors.h"

// The ordinary colours that system colours stand for, fixed once from what the window system
// reports. Without a desktop colour of its own (X11, an offscreen or headless run) the desktop is
// a mid blue, RGB(58, 110, 165), on which the black borders of drawings show plainly. Other
// system colours stand for grey.
class SystemColors {
 public:
  explicit SystemColors(std::optional<TGraphicsColor> desktop);

  TGraphicsColor Of(int index) const;
  // The colour itself when it is an ordinary one.
  TGraphicsColor Resolve(TGraphicsColor color) const {
    return IsSystemColor(color) ? Of(SystemColorIndex(color)) : color;
  }

 private:
  TGraphicsColor desktop_;
};
