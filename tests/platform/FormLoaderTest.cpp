#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/Sequence.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/backends/null/ManualClock.h"
#include "tests/platform/CaseName.h"
#include "tests/platform/FormResourceSwitch.h"
#include "tests/platform/Headless.h"
#include "ui/Unit1.h"

using testing_support::RecordingWidgetSet;
using testing_support::TTestForm;
using widgetset::ErrorChoice;

namespace {

class Form1LayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    Shift = 0;
    app.CreateForm(form);
    ASSERT_NE(form, nullptr) << testing::PrintToString(widgets.events);
  }
  void TearDown() override { Shift = 0; }

  testing_support::RequireDerivedFormResourceSetTo required{true};
  widgetset::NullPlatform<ManualClock, RecordingWidgetSet> platform;
  RecordingWidgetSet& widgets = platform.widgets;
  ManualClock& clock = platform.clock;
  TApplication& app = platform.application;
  TForm1* form = nullptr;
};

TEST_F(Form1LayoutTest, BuildsTheDeclaredWindow) {
  EXPECT_EQ(widgets.events, (std::vector<std::string>{"window"})) << "made hidden, no error";
  EXPECT_EQ(app.MainForm(), form);
  EXPECT_EQ(form->Owner(), &app);
  EXPECT_EQ(form->Name, "Form1");
  EXPECT_EQ(form->Left, 928);
  EXPECT_EQ(form->Top, 114);
  EXPECT_EQ(form->Width, 429);
  EXPECT_EQ(form->Height, 495);
  EXPECT_EQ(form->Caption, "Form1");
  EXPECT_EQ(form->Color, clBackground);
  EXPECT_EQ(form->LCLVersion, "1.6.2.0");

  std::vector<std::string> names;
  for (const auto& component : form->Components()) {
    names.push_back(component->Name);
    EXPECT_EQ(component->Owner(), form);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"PaintBox1", "Button1", "Timer1", "Timer2", "Timer3",
                                             "Timer4"}));

  ASSERT_NE(form->PaintBox1, nullptr);
  EXPECT_EQ(form->PaintBox1, form->FindComponent("PaintBox1"));
  EXPECT_EQ(form->PaintBox1->Left, 10);
  EXPECT_EQ(form->PaintBox1->Top, 30);
  EXPECT_EQ(form->PaintBox1->Width, 400);
  EXPECT_EQ(form->PaintBox1->Height, 400);
  EXPECT_EQ(form->PaintBox1->Color, clBlack);
  EXPECT_FALSE(form->PaintBox1->ParentColor);

  ASSERT_NE(form->Button1, nullptr);
  EXPECT_EQ(form->Button1, form->FindComponent("Button1"));
  EXPECT_EQ(form->Button1->Left, 8);
  EXPECT_EQ(form->Button1->Top, 432);
  EXPECT_EQ(form->Button1->Width, 75);
  EXPECT_EQ(form->Button1->Height, 25);
  EXPECT_EQ(form->Button1->Caption, "Button1");
  EXPECT_EQ(form->Button1->TabOrder, 0);
  EXPECT_TRUE(form->Button1->OnClick);

  for (TTimer* timer : {form->Timer1, form->Timer2, form->Timer3, form->Timer4}) {
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer, form->FindComponent(timer->Name));
    EXPECT_FALSE(timer->Enabled) << timer->Name;
    EXPECT_EQ(timer->Interval, 1000u) << timer->Name;
    EXPECT_TRUE(timer->OnTimer) << timer->Name;
    EXPECT_FALSE(app.Timers().Running(*timer)) << timer->Name;
  }
  EXPECT_EQ(clock.NextWakeUp(), std::nullopt);
}

TEST_F(Form1LayoutTest, EachEventCallsTheHandlerOfItsName) {
  // Each handler is told apart by a step only it takes.
  Shift = 5;
  app.Dispatch(form->Timer1->OnTimer, form->Timer1);
  EXPECT_EQ(Shift, 6) << "Timer1Timer counts up";
  app.Dispatch(form->Timer3->OnTimer, form->Timer3);
  EXPECT_EQ(Shift, 5) << "Timer3Timer counts down";

  app.Dispatch(form->Timer2->OnTimer, form->Timer2);
  EXPECT_TRUE(form->Timer3->Enabled) << "Timer2Timer starts Timer3";
  EXPECT_FALSE(form->Timer1->Enabled);
  form->Timer3->Enabled = false;

  app.Dispatch(form->Timer4->OnTimer, form->Timer4);
  EXPECT_TRUE(form->Timer1->Enabled) << "Timer4Timer starts Timer1";
  EXPECT_FALSE(form->Timer3->Enabled);
  form->Timer1->Enabled = false;

  form->Button1->Click();
  EXPECT_EQ(Shift, 0) << "Button1Click starts over";
  EXPECT_TRUE(form->Timer1->Enabled);
  EXPECT_EQ(form->Timer1->Interval, kStepInterval);
  EXPECT_EQ(widgets.events, (std::vector<std::string>{"window"}));
}

TEST_F(Form1LayoutTest, RunShowsTheWindowOnce) {
  app.Run();
  EXPECT_EQ(widgets.events, (std::vector<std::string>{"window", "show"}));
}

std::string TestFormLayout(const std::string& formProperties, std::vector<std::string> components) {
  std::string layout = R"({"name": "TestForm", "class": "TTestForm", "properties": {)" +
                       formProperties + R"(}, "components": [)";
  for (std::size_t i = 0; i < components.size(); ++i) {
    layout += (i == 0 ? "" : ", ") + components[i];
  }
  return layout + "]}";
}

const std::string kButton =
    R"({"name": "Button1", "class": "TButton", "properties": {"OnClick": "Button1Click"}})";
const std::string kTimer1 =
    R"({"name": "Timer1", "class": "TTimer", "properties": {"OnTimer": "Timer1Timer"}})";
const std::string kTimer2 =
    R"({"name": "Timer2", "class": "TTimer", "properties": {"OnTimer": "Timer2Timer"}})";

std::string WithButton(const std::string& button) {
  return TestFormLayout("", {button, kTimer1, kTimer2});
}
std::string WithTimer1(const std::string& timer1) {
  return TestFormLayout("", {kButton, timer1, kTimer2});
}
// Button1 or Timer1 with just these properties.
std::string ButtonWith(const std::string& properties) {
  return WithButton(R"({"name": "Button1", "class": "TButton", "properties": {)" + properties +
                    "}}");
}
std::string Timer1With(const std::string& properties) {
  return WithTimer1(R"({"name": "Timer1", "class": "TTimer", "properties": {)" + properties + "}}");
}

using TestFormLayoutTest = testing_support::TestFormFixture;

TEST_F(TestFormLayoutTest, ValidLayoutBindsFieldsAndHandlers) {
  Load(TestFormLayout(R"("Caption": "Test", "Left": -5)", {kButton, kTimer1, kTimer2}));
  ASSERT_NE(form, nullptr) << testing::PrintToString(widgets.events);
  EXPECT_EQ(form->Caption, "Test");
  EXPECT_EQ(form->Left, -5);
  TObject* sender = nullptr;
  form->onButton1Click = [&](TObject* s) { sender = s; };
  form->Button1->Click();
  EXPECT_EQ(sender, form->Button1);
  form->onTimer2Timer = [&](TObject* s) { sender = s; };
  clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(sender, form->Timer2) << "enabled by default, 1000 ms";
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

struct BadLayout {
  const char* name;
  std::string layout;
  // What the message must name.
  std::string culprit;
};
void PrintTo(const BadLayout& layout, std::ostream* out) {
  *out << layout.layout.substr(0, 200);
}

class BadLayoutTest : public TestFormLayoutTest, public testing::WithParamInterface<BadLayout> {};

TEST_P(BadLayoutTest, IsAStartUpErrorNamingTheCulprit) {
  testing::internal::CaptureStderr();
  Load(GetParam().layout);
  const std::string stderrText = testing::internal::GetCapturedStderr();
  EXPECT_EQ(form, nullptr);
  ASSERT_EQ(widgets.events.size(), 1u) << "an error box and no window";
  EXPECT_EQ(widgets.events[0].rfind("error: ", 0), 0u) << widgets.events[0];
  EXPECT_EQ("error: " + stderrText, widgets.events[0] + "\n") << "the same line on stderr";
  EXPECT_NE(widgets.events[0].find(GetParam().culprit), std::string::npos) << widgets.events[0];
  // One line of a bounded length, that says it is the layout.
  EXPECT_EQ(widgets.events[0].rfind("error: TTestForm layout: ", 0), 0u) << widgets.events[0];
  EXPECT_EQ(widgets.events[0].find('\n'), std::string::npos) << widgets.events[0];
  EXPECT_LE(widgets.events[0].size(), 300u) << widgets.events[0].substr(0, 1000);
  EXPECT_TRUE(app.Terminated());
  EXPECT_NE(app.ExitCode(), 0);
  app.Run();
  EXPECT_EQ(widgets.events.size(), 1u) << "nothing shown";
}

INSTANTIATE_TEST_SUITE_P(
    Loader, BadLayoutTest,
    testing::Values(
        BadLayout{"UnknownClass", WithButton(R"({"name": "Button1", "class": "TLabel"})"),
                  "TLabel"},
        BadLayout{"UnknownProperty", ButtonWith(R"("Colour": 0)"), "Colour"},
        BadLayout{"UnknownWindowProperty",
                  TestFormLayout(R"("Position": "poScreenCenter")", {kButton, kTimer1, kTimer2}),
                  "Position"},
        BadLayout{"ComponentWithoutField",
                  TestFormLayout("", {kButton, kTimer1, kTimer2,
                                      R"({"name": "Button2", "class": "TButton"})"}),
                  "Button2"},
        BadLayout{"UnknownHandler", ButtonWith(R"("OnClick": "Button2Click")"), "Button2Click"},
        BadLayout{"HandlerNotAName", ButtonWith(R"("OnClick": 1)"), "OnClick"},
        BadLayout{"MissingField", TestFormLayout("", {kButton, kTimer1}), "Timer2"},
        BadLayout{"FieldOfAnotherClass", WithTimer1(R"({"name": "Timer1", "class": "TButton"})"),
                  "Timer1"},
        BadLayout{"ComponentTwice", TestFormLayout("", {kButton, kButton, kTimer1, kTimer2}),
                  "Button1"},
        BadLayout{"ComponentWithoutClass", WithButton(R"({"name": "Button1"})"), "Button1"},
        BadLayout{"LayoutOfAnotherClass",
                  R"({"name": "Form1", "class": "TForm1", "components": []})", "TForm1"},
        BadLayout{"MalformedJson", R"({"name": "TestForm", "class": "TTestForm",)", "TTestForm"},
        BadLayout{"NotAnObject", "[]", "TTestForm"},
        BadLayout{"TextForANumber", ButtonWith(R"("Left": "8")"), "Left"},
        BadLayout{"FractionForANumber", ButtonWith(R"("Width": 7.5)"), "Width"},
        BadLayout{"NumberForABoolean", Timer1With(R"("Enabled": 0)"), "Enabled"},
        BadLayout{"NegativeInterval", Timer1With(R"("Interval": -1)"), "Interval"},
        BadLayout{"IntervalTooLong", Timer1With(R"("Interval": 4294967296)"), "Interval"},
        BadLayout{"PositionBeyond32Bits", ButtonWith(R"("Top": 2147483648)"), "Top"},
        BadLayout{"NegativeClientWidth",
                  TestFormLayout(R"("ClientWidth": -1)", {kButton, kTimer1, kTimer2}),
                  "ClientWidth"},
        BadLayout{"NegativeClientHeight",
                  TestFormLayout(R"("ClientHeight": -2147483648)", {kButton, kTimer1, kTimer2}),
                  "ClientHeight"},
        BadLayout{"NegativeWindowWidth",
                  TestFormLayout(R"("Width": -429)", {kButton, kTimer1, kTimer2}), "Width"},
        BadLayout{"NegativeWindowHeight",
                  TestFormLayout(R"("Height": -1)", {kButton, kTimer1, kTimer2}), "Height"},
        BadLayout{"UnknownColour", ButtonWith(R"("Color": "clPink")"), "clPink"},
        BadLayout{"MisspelledSection",
                  WithButton(R"({"name": "Button1", "class": "TButton", "propertes": {}})"),
                  "propertes"},
        BadLayout{"MisspelledComponentList",
                  R"({"name": "TestForm", "class": "TTestForm", "Components": []})", "Components"},
        // Numbers that no property holds, some beyond what the parser itself can hold.
        BadLayout{"NumberBeyondADouble", ButtonWith(R"("Left": 1e400)"), "1e400"},
        BadLayout{"PositionOf1e20", ButtonWith(R"("Left": 1e20)"), "Left"},
        BadLayout{"PositionOfMinus1e20", ButtonWith(R"("Top": -1e20)"), "Top"},
        BadLayout{"PositionBeyond64Bits", ButtonWith(R"("Left": 100000000000000000000)"), "Left"},
        BadLayout{"IntervalOf1e20", Timer1With(R"("Interval": 1e20)"), "Interval"},
        BadLayout{"ColourOfMinus1e20", ButtonWith(R"("Color": -1e20)"), "Color"},
        // A value far larger than a message can show: only its start is shown.
        BadLayout{"WideValue", ButtonWith(R"("Caption": [)" + Repeated("0, ", 10'000) + "0]"),
                  "Button1.Caption must be a text, not [0,0,0"},
        BadLayout{"LongUnfinishedText", ButtonWith(R"("Caption": ")" + Repeated("x", 100'000)),
                  "parse error"},
        BadLayout{"LongPropertyName", ButtonWith("\"" + Repeated("P", 100'000) + "\": 0"),
                  "Button1: unknown property PPPP"},
        BadLayout{"DeepValue",
                  ButtonWith(R"("Caption": )" + Repeated("[", 100'000) + Repeated("]", 100'000)),
                  "nested deeper than"}),
    testing_support::CaseName());

TEST_F(TestFormLayoutTest, WholeRangeOfAPositionLoads) {
  Load(ButtonWith(R"("OnClick": "Button1Click", "Left": -2147483648, "Top": 2147483647)"));
  ASSERT_NE(form, nullptr) << testing::PrintToString(widgets.events);
  EXPECT_EQ(form->Button1->Left, -2147483647 - 1);
  EXPECT_EQ(form->Button1->Top, 2147483647);
}

// Only a window's own size has a floor; a control may be given any size, and one of negative size
// shows nothing.
TEST_F(TestFormLayoutTest, WindowSizeFromNothingUpAndAControlOfNegativeSizeLoad) {
  Load(TestFormLayout(R"("ClientWidth": 0, "ClientHeight": 2147483647)",
                      {R"({"name": "Button1", "class": "TButton", "properties": {"Width": -75}})",
                       kTimer1, kTimer2}));
  ASSERT_NE(form, nullptr) << testing::PrintToString(widgets.events);
  EXPECT_EQ(form->Width, 0);
  EXPECT_EQ(form->Height, 2147483647);
  EXPECT_EQ(form->Button1->Width, -75);
}

struct MissingLayoutCase {
  const char* name;
  ErrorChoice answer;
};

class MissingLayoutTest : public testing::Test {
 protected:
  FormResources none;
  widgetset::NullPlatform<ManualClock, RecordingWidgetSet> platform{none};
  RecordingWidgetSet& widgets = platform.widgets;
  TApplication& app = platform.application;
  TForm1* form = nullptr;
};

class MissingLayoutAnswerTest : public MissingLayoutTest,
                                public testing::WithParamInterface<MissingLayoutCase> {};

TEST_P(MissingLayoutAnswerTest, EndsStartUpWithTheMessageBeforeAnyWindow) {
  testing_support::RequireDerivedFormResourceSetTo required(true);
  widgets.answer = GetParam().answer;
  app.Initialize();
  testing::internal::CaptureStderr();
  app.CreateForm(form);
  const std::string stderrText = testing::internal::GetCapturedStderr();
  app.Run();
  EXPECT_EQ(form, nullptr);
  const std::string message =
      "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be used. "
      "See the global variable RequireDerivedFormResource.";
  EXPECT_EQ(widgets.events, (std::vector<std::string>{"error: " + message}));
  EXPECT_EQ(stderrText, message + "\n") << "a box nobody sees is not the only trace";
  EXPECT_TRUE(app.Terminated());
  EXPECT_NE(app.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(WhateverTheAnswer, MissingLayoutAnswerTest,
                         testing::Values(MissingLayoutCase{"Continue", ErrorChoice::Continue},
                                         MissingLayoutCase{"EndProgram", ErrorChoice::EndProgram}),
                         testing_support::CaseName());

TEST_F(MissingLayoutTest, WithoutTheSwitchGivesAnEmptyWindow) {
  testing_support::RequireDerivedFormResourceSetTo required(false);
  app.CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(app.MainForm(), form);
  EXPECT_EQ(form->Button1, nullptr);
  EXPECT_EQ(form->PaintBox1, nullptr);
  EXPECT_TRUE(form->Components().empty());
  app.Run();
  EXPECT_EQ(widgets.events, (std::vector<std::string>{"window", "show"}));
  EXPECT_FALSE(app.Terminated());
}

}  // namespace
