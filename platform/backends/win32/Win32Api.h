#pragma once

// The Windows API, for the backend's sources only: its macros must not reach the component
// layer's headers.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// A macro for CreateWindowW, and the name of the component layer's own member functions.
#undef CreateWindow
