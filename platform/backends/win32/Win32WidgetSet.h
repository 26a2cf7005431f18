#pragma once

#include <memory>
#include <optional>

#include "platform/WidgetSet.h"
#include "platform/backends/win32/Win32TimerSource.h"

namespace widgetset {

// Windows, buttons and paint areas on the Windows API, and the event loop, which waits for the
// message queue and the timer source's waitable timer at once.
class Win32WidgetSet : public WidgetSet {
 public:
  explicit Win32WidgetSet(Win32TimerSource& timers);
  ~Win32WidgetSet() override;
  Win32WidgetSet(const Win32WidgetSet&) = delete;
  Win32WidgetSet& operator=(const Win32WidgetSet&) = delete;

  void Initialize() override;
  std::unique_ptr<WindowHandle> CreateWindow(TForm& form, TGraphicsColor background) override;
  std::unique_ptr<ControlHandle> CreateButton(WindowHandle& parent, TButton& button) override;
  std::unique_ptr<PaintBoxHandle> CreatePaintBox(WindowHandle& parent,
                                                 TPaintBox& paintBox) override;
  std::optional<TGraphicsColor> DesktopColor() const override;
  void RunLoop() override;
  void QuitLoop() override;
  ErrorChoice ShowError(std::string_view message) override;

 private:
  struct Resources;

  Win32TimerSource& timers_;
  std::unique_ptr<Resources> resources_;
};

}  // namespace widgetset
