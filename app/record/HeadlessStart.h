#pragma once

#include <memory>

#include "platform/Forms.h"
#include "platform/TimerSource.h"
#include "platform/backends/null/NullWidgetSet.h"

// The program's start-up without a window system: the application on the given timer source and
// the real window built from its layout in Form1. The module's globals (Shift, Form1, the row
// counter) outlive any window, so they are reset first, and a second run in the same process
// starts as the first did. Raises when the window is not built.
std::unique_ptr<TApplication> StartProgram(widgetset::NullWidgetSet& widgets, TimerSource& clock);
// Ends what StartProgram began.
void StopProgram(std::unique_ptr<TApplication>& app);
