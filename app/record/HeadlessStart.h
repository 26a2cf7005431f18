#pragma once

#include "platform/Application.h"
#include "platform/backends/null/NullPlatform.h"

// The steps of main on a running application without a window system, up to the real window
// built from its layout in Form1. The module's globals (Shift, Form1, the row counter) outlive any
// window, so they are reset first, and a second run in the same process starts as the first did.
// Raises when the window is not built.
void StartHeadlessProgram(TApplication& application, const widgetset::NullWidgetSet& widgets);
// Ends what StartHeadlessProgram began, before the application goes.
void StopHeadlessProgram();

// The program's start-up without a window system: those steps on the null backend's start-up,
// for as long as this object lives; a test may give the clock it runs on and the widget set.
template <class Clock = ManualClock, class Widgets = widgetset::NullWidgetSet>
class HeadlessProgram {
 public:
  HeadlessProgram() { StartHeadlessProgram(platform.application, platform.widgets); }
  ~HeadlessProgram() { StopHeadlessProgram(); }
  HeadlessProgram(const HeadlessProgram&) = delete;
  HeadlessProgram& operator=(const HeadlessProgram&) = delete;

  widgetset::NullPlatform<Clock, Widgets> platform;
};
