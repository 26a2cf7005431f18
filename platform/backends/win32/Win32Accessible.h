#pragma once

#include "platform/backends/win32/Win32Api.h"
// After the Windows API, which it needs: the roles (ROLE_SYSTEM_*).
#include <oleacc.h>

namespace widgetset {

// The answer to WM_GETOBJECT for a window of ours whose client area a screen reader should know
// by `role` (a ROLE_SYSTEM_* value): the system's standard accessible object of the client area,
// named and placed as it names and places it (by the window's text and rectangle), with that
// role. 0, which leaves the message to DefWindowProcW and so to the standard object as it is, for
// every other object that is asked for, and where oleacc cannot be loaded.
//
// oleacc and ole32 are loaded with the first such question, not with the program: a session
// without an assistive tool never asks.
LRESULT AccessibleClientWithRole(HWND window, WPARAM wParam, LPARAM lParam, long role);

}  // namespace widgetset
