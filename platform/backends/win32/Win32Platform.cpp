/*
 * Publishes the application through the global pointer once the members are built, and clears it
 * before they are destroyed; Platform owns them all through its Parts.
 */
#include "platform/backends/win32/Win32Platform.h"

#include "platform/Platform.h"

namespace widgetset {

Win32Platform::Win32Platform() {
  ::Application = &application;
}

Win32Platform::Win32Platform(void* waitableTimer) : timers(waitableTimer) {
  ::Application = &application;
}

Win32Platform::~Win32Platform() {
  ::Application = nullptr;
}

}  // namespace widgetset

struct Platform::Parts : widgetset::Win32Platform {};

// The program reads no command line.
Platform::Platform(int, char*[]) : parts_(std::make_unique<Parts>()) {}

Platform::~Platform() = default;
