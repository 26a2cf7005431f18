#include "tests/platform/Headless.h"

namespace testing_support {

namespace {

class RecordingWindow : public widgetset::WindowHandle {
 public:
  explicit RecordingWindow(std::vector<std::string>& events) : events_(events) {}
  void Show() override { events_.emplace_back("show"); }

 private:
  std::vector<std::string>& events_;
};

void Call(const std::function<void(TObject*)>& hook, TObject* sender) {
  if (hook) hook(sender);
}

}  // namespace

std::unique_ptr<widgetset::WindowHandle> RecordingWidgetSet::CreateWindow(TForm&, TGraphicsColor) {
  events.emplace_back("window");
  return std::make_unique<RecordingWindow>(events);
}

widgetset::ErrorChoice RecordingWidgetSet::ShowError(std::string_view message) {
  events.emplace_back("error: " + std::string(message));
  if (whileErrorShown) whileErrorShown();
  return NullWidgetSet::ShowError(message);
}

void TTestForm::Button1Click(TObject* Sender) {
  Call(onButton1Click, Sender);
}
void TTestForm::Timer1Timer(TObject* Sender) {
  Call(onTimer1Timer, Sender);
}
void TTestForm::Timer2Timer(TObject* Sender) {
  Call(onTimer2Timer, Sender);
}

std::string TestLayout(unsigned timer1Interval, unsigned timer2Interval) {
  return R"({"name": "TestForm", "class": "TTestForm", "components": [
    {"name": "Button1", "class": "TButton", "properties": {"OnClick": "Button1Click"}},
    {"name": "Timer1", "class": "TTimer",
     "properties": {"Interval": )" +
         std::to_string(timer1Interval) + R"(, "OnTimer": "Timer1Timer"}},
    {"name": "Timer2", "class": "TTimer",
     "properties": {"Interval": )" +
         std::to_string(timer2Interval) + R"(, "OnTimer": "Timer2Timer"}}]})";
}

}  // namespace testing_support

template <>
const FormClassInfo& FormClassOf<testing_support::TTestForm>() {
  using testing_support::TTestForm;
  using P = Published<TTestForm>;
  static const FormClassInfo info{
      "TTestForm",
      {P::Field("Button1", &TTestForm::Button1), P::Field("Timer1", &TTestForm::Timer1),
       P::Field("Timer2", &TTestForm::Timer2)},
      {P::Method("Button1Click", &TTestForm::Button1Click),
       P::Method("Timer1Timer", &TTestForm::Timer1Timer),
       P::Method("Timer2Timer", &TTestForm::Timer2Timer)}};
  return info;
}
