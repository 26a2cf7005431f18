#include "platform/backends/web/WebPlatform.h"

#include "platform/Platform.h"

namespace widgetset {

WebPlatform::WebPlatform(std::unique_ptr<WebTimerSource> timerSource)
    : timers(std::move(timerSource)) {
  ::Application = &application;
}

WebPlatform::~WebPlatform() {
  ::Application = nullptr;
}

}  // namespace widgetset

struct Platform::Parts : widgetset::WebPlatform {};

// The program reads no command line; a page has none.
Platform::Platform(int, char*[]) : parts_(std::make_unique<Parts>()) {}

Platform::~Platform() = default;
