#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Timer.h"
#include "platform/backends/null/ManualClock.h"
#include "platform/backends/null/NullPlatform.h"
#include "platform/backends/null/NullWidgetSet.h"

namespace testing_support {

// A headless window system that also keeps the order of what the application asked of it, so a
// test can tell whether an error box came before any window. `whileErrorShown` runs while the
// box is up, as the user's time spent reading it.
class RecordingWidgetSet : public widgetset::NullWidgetSet {
 public:
  std::unique_ptr<widgetset::WindowHandle> CreateWindow(TForm& form,
                                                        TGraphicsColor background) override;
  widgetset::ErrorChoice ShowError(std::string_view message) override;

  std::vector<std::string> events;
  std::function<void()> whileErrorShown;
};

// A small window class for layouts of the tests' own: each handler calls the hook of the same
// name, when one is set.
class TTestForm : public TForm {
 public:
  using TForm::TForm;

  TButton* Button1 = nullptr;
  TTimer* Timer1 = nullptr;
  TTimer* Timer2 = nullptr;

  std::function<void(TObject* Sender)> onButton1Click;
  std::function<void(TObject* Sender)> onTimer1Timer;
  std::function<void(TObject* Sender)> onTimer2Timer;

  void Button1Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
};

// A layout of TTestForm with both timers enabled at the given intervals.
std::string TestLayout(unsigned timer1Interval, unsigned timer2Interval);

// A time of the manual clock in whole milliseconds, as the tests log ticks.
inline int Ms(TimePoint time) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(time).count());
}

// A headless application on the manual clock whose window is a TTestForm made from a layout
// of the test's own.
class TestFormFixture : public testing::Test {
 protected:
  // `form` stays null when the layout is refused.
  void Load(std::string layout) {
    layout_ = std::move(layout);
    resources.Add("TTestForm", layout_);
    app.CreateForm(form);
  }

  std::string layout_;
  FormResources resources;
  widgetset::NullPlatform<ManualClock, RecordingWidgetSet> platform{resources};
  RecordingWidgetSet& widgets = platform.widgets;
  ManualClock& clock = platform.clock;
  TApplication& app = platform.application;
  TTestForm* form = nullptr;
};

// Adds a step to the timer's handler, after what it does already.
inline void ThenOnTick(TTimer& timer, std::function<void()> step) {
  timer.OnTimer = [before = timer.OnTimer, step = std::move(step)](TObject* sender) {
    before(sender);
    step();
  };
}

}  // namespace testing_support

template <>
const FormClassInfo& FormClassOf<testing_support::TTestForm>();
