#pragma once

namespace widgetset {

// What the Qt backend sees to before QApplication exists and while it is being made. Qt offers
// no way to fail gracefully there: when none of the platform plugins it tries can start, it ends
// the process with abort() after a message that names no cause. So the display that the
// platforms named by QT_QPA_PLATFORM (or, without it, X11 or Wayland) need is looked for first,
// and what that cannot foresee (a platform that does not exist or will not load) ends the program
// through a fatal-message handler, in one line and with exit code 1 either way.
class QtStartUp {
 public:
  // Opens the standard descriptors the process lacks; without a display ends the program.
  QtStartUp();
  QtStartUp(const QtStartUp&) = delete;
  QtStartUp& operator=(const QtStartUp&) = delete;

  // QApplication stands: Qt's messages go where they went before, those held back first.
  void Started();
};

}  // namespace widgetset
