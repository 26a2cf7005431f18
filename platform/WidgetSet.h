#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/Canvas.h"
#include "platform/Colors.h"

class TButton;
class TForm;
class TPaintBox;

// What a window-system backend provides. Everything the components promise is kept above this
// line; a backend only makes windows, shows pixels, reports the desktop's colour and runs the
// event loop. A backend comes with its TimerSource, whose wake-up its loops wait for (see
// TimerSource). All calls, both ways, happen on the one thread that runs the event loop; a
// handle calls back into the components (Click, UserClosed) only from an event loop, RunLoop's
// or ShowError's, never from inside the call that made or showed it.
namespace widgetset {

class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  // Shows the window and brings it to the front.
  virtual void Show() = 0;
};

class ControlHandle {
 public:
  virtual ~ControlHandle() = default;
};

class PaintBoxHandle : public ControlHandle {
 public:
  // Memory for the paint box's image, Width × Height pixels, that the window system shows
  // from, so the canvas draws straight into it; it lasts as long as the handle. Empty where the
  // window system has none, and the canvas keeps the image in memory of its own.
  virtual std::span<Pixel> Storage() = 0;
  // Puts the given regions of the paint box's image on the screen now.
  virtual void Present(std::span<const TRect> damage) = 0;
};

enum class ErrorChoice { Continue, EndProgram };

class WidgetSet {
 public:
  virtual ~WidgetSet() = default;

  // Starts the window-system layer and sets the program's icon.
  virtual void Initialize() = 0;

  // The window is made hidden, filled with `background`, an ordinary colour; it calls
  // form.UserClosed() when the user closes it.
  virtual std::unique_ptr<WindowHandle> CreateWindow(TForm& form, TGraphicsColor background) = 0;
  // The button calls button.Click() when pressed.
  virtual std::unique_ptr<ControlHandle> CreateButton(WindowHandle& parent, TButton& button) = 0;
  // The paint area shows its canvas's image, made after the handle and sized as the paint box,
  // which stays where it is for the handle's life.
  virtual std::unique_ptr<PaintBoxHandle> CreatePaintBox(WindowHandle& parent,
                                                         TPaintBox& paintBox) = 0;

  // The desktop's colour as the window system reports it, or nullopt when it has none. Asked
  // once, when the application is made; system colours are resolved above the backends.
  virtual std::optional<TGraphicsColor> DesktopColor() const = 0;

  // Handles events, and the timer source's wake-ups, until QuitLoop is called.
  virtual void RunLoop() = 0;
  // Makes RunLoop return once the call that asked for it has returned.
  virtual void QuitLoop() = 0;
  // Shows the message in a modal error box and returns the user's answer. Its loop keeps
  // handling events and the timer source's wake-ups; the queue is held meanwhile, so no tick is
  // delivered.
  virtual ErrorChoice ShowError(std::string_view message) = 0;
};

}  // namespace widgetset
