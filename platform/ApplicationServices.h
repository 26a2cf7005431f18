#pragma once

#include "platform/Components.h"

class SystemColors;
class TForm;
class TimerQueue;

// What the components need of the application that owns them, and all they reach of it: the
// error boundary around their handlers, the timer queue, the colours, and the close of a window.
class ApplicationServices {
 public:
  // Calls an event handler. An error it raises ends it there and is reported to the user, who
  // may go on or end the program; either way no error leaves this call.
  virtual void Dispatch(const TNotifyEvent& handler, TObject* sender) = 0;
  virtual TimerQueue& Timers() = 0;
  virtual const SystemColors& Colors() const = 0;
  // The user closed the window.
  virtual void FormClosed(TForm& form) = 0;

 protected:
  ~ApplicationServices() = default;
};
