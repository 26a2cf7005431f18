#include <gtest/gtest.h>

#include "platform/ManualClock.h"
#include "platform/null/NullWidgetSet.h"
#include "ui/Unit1.h"

TEST(Smoke, LoadsForm) {
  widgetset::NullWidgetSet widgets;
  ManualClock clock;
  TApplication app(widgets, clock);
  TForm1* form = nullptr;
  app.CreateForm(form);
  ASSERT_NE(form, nullptr) << (widgets.errors.empty() ? "" : widgets.errors.front());
  EXPECT_EQ(form->Caption, "Form1");
  form->Button1->Click();
  clock.Advance(std::chrono::milliseconds(450));
  EXPECT_EQ(Shift, 15);
}
