#pragma once

#include <functional>
#include <string_view>

#include "platform/Components.h"
#include "platform/SystemColors.h"
#include "platform/TimerQueue.h"
#include "platform/WidgetSet.h"

class TForm;

// What the components need of the application that owns them, and all they reach of it: the
// error boundary around their handlers, the timer queue, the colours, and the close of a window;
// with them the program's end. It lies beneath the forms: the application object, TApplication,
// adds the windows on top.
class ApplicationServices {
 public:
  ApplicationServices(widgetset::WidgetSet& widgets, TimerSource& timerSource);
  ApplicationServices(const ApplicationServices&) = delete;
  ApplicationServices& operator=(const ApplicationServices&) = delete;

  // Calls an event handler. An error it raises ends it there and is reported to the user, who
  // may go on or end the program; either way no error leaves this call. Then what the handler
  // drew goes to the screen.
  void Dispatch(const TNotifyEvent& handler, TObject* sender);
  TimerQueue& Timers() { return timers_; }
  const SystemColors& Colors() const { return colors_; }
  // The user closed the window; the main window's close ends the program.
  void FormClosed(TForm& form);
  // The window system took the window away: the main window's loss ends the program with exit
  // code 1, since nothing is left to show. Nothing is saved, so nothing is lost.
  void FormLost(TForm& form);

  int ExitCode() const { return exitCode_; }
  bool Terminated() const { return terminated_; }
  TForm* MainForm() const { return mainForm_; }

 protected:
  ~ApplicationServices() = default;

  // The main window, and how to put on the screen what a handler drew in it.
  void SetMainForm(TForm& form, std::function<void()> presentDrawing);
  // An error before the main window stands: reported, also on standard error, and the program
  // ends.
  void FailStartUp(std::string_view message);
  void HandleException(std::string_view message);
  void Terminate(int exitCode);

  widgetset::WidgetSet& widgets_;

 private:
  const SystemColors colors_;
  TimerQueue timers_;
  TForm* mainForm_ = nullptr;
  std::function<void()> presentDrawing_;
  bool terminated_ = false;
  int exitCode_ = 0;
};
