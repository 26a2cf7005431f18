#pragma once

// Watches the animation on the program's paint area from outside, through the X server: waits for
// the first paint, then matches what the paint area shows, pixel for pixel, with a model of the
// frames drawn since the press, rendered here from the bar geometry alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/XDriver.h"

namespace fourbars_window {

class FrameFollower {
 public:
  // `background` is the window's colour, which the paint area shows until the first frame.
  FrameFollower(xdriver::XSession& x, xdriver::WindowId window, std::uint32_t background)
      : x_(x), window_(window), background_(background) {}

  xdriver::Image PaintArea();

  // The window is mapped before the program has painted it; its first paint follows shortly.
  // Fails unless the paint area and the window's corner come to show the background.
  void WaitUntilPainted();

  // Reads the paint area back every few milliseconds until it shows step `last` of
  // FramesAfterPress(); fails when it shows a picture that no later frame explains.
  void FollowUntil(std::size_t last, xdriver::milliseconds timeout);

  // The frames matched so far, in order.
  std::string Seen() const;
  bool WasSeen(std::size_t step) const;
  int UnexplainedCount() const { return unexplainedCount_; }

 private:
  xdriver::XSession& x_;
  xdriver::WindowId window_;
  std::uint32_t background_;
  std::vector<std::size_t> seen_;
  int unexplainedCount_ = 0;
};

}  // namespace fourbars_window
