// The program on a browser that may refuse a timer, as a window system that has none left does:
// the page's list `fourbarsRefusals` names the timers whose next start is refused.

#include <emscripten.h>

#include <memory>

#include "platform/backends/web/WebPlatform.h"
#include "ui/Unit1.h"

namespace {

// clang-format off
EM_JS(int, page_refuses, (const char* name, std::size_t length), {
  const refusals = globalThis.fourbarsRefusals || [];
  const found = refusals.indexOf(UTF8ToString(name, length));
  if (found < 0) return 0;
  refusals.splice(found, 1);
  return 1;
});
// clang-format on

class RefusingTimerSource : public widgetset::WebTimerSource {
 public:
  bool Grant(std::string_view timerName) override {
    return page_refuses(timerName.data(), timerName.size()) == 0;
  }
};

}  // namespace

int main() {
  const widgetset::WebPlatform platform(std::make_unique<RefusingTimerSource>());
  RequireDerivedFormResource = true;
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return Application->ExitCode();
}
