// Waits for the program's window on $DISPLAY and clicks its button, as a user would, so that the
// real program can be measured while it animates.
//
//   press_button [TITLE]     (TITLE defaults to Form1)

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The centre of Button1 in the window's client area, as the layout places it.
constexpr int kButtonCentreX = 8 + 75 / 2;
constexpr int kButtonCentreY = 432 + 25 / 2;

Window Find(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const bool found = title == name;
    XFree(name);
    if (found) return window;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) found = Find(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string title = argc > 1 ? argv[1] : "Form1";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  Window window = 0;
  for (int attempt = 0; attempt < 300 && window == 0; ++attempt) {
    window = Find(display, DefaultRootWindow(display), title);
    if (window == 0) usleep(100'000);
  }
  if (window == 0) {
    std::fprintf(stderr, "no window titled %s\n", title.c_str());
    return 1;
  }
  // Mapped is not yet painted: give the window a moment to show itself before the click.
  usleep(500'000);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), kButtonCentreX, kButtonCentreY,
                        &x, &y, &child);
  XTestFakeMotionEvent(display, -1, x, y, 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 0);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
