// The frame as the real window draws it: its handler draws on PaintBox1 exactly the frame of the
// current Shift, over the window's background, and leaves the row counter at 20.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "animation/Figures.h"
#include "platform/Forms.h"
#include "platform/ManualClock.h"
#include "platform/null/NullWidgetSet.h"
#include "tests/figures/PrintRect.h"
#include "ui/Unit1.h"

namespace {

using namespace std::chrono_literals;

class Window : public testing::Test {
 protected:
  void SetUp() override {
    Shift = 0;
    FigureRow = 0;
    RequireDerivedFormResource = true;
    app.Initialize();
    app.CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
  }
  void TearDown() override {
    RequireDerivedFormResource = false;
    Form1 = nullptr;
  }

  widgetset::NullWidgetSet widgets;
  ManualClock clock;
  TApplication app{widgets, clock};
};

TEST_F(Window, ATickDrawsTheFrameOfTheNewShiftOverTheBackground) {
  TControlCanvas& canvas = Form1->PaintBox1->Canvas;
  std::vector<TRect> damage;
  // What the tick drew, before the platform hands it to the screen and forgets it.
  Form1->Timer1->OnTimer = [&, tick = Form1->Timer1->OnTimer](TObject* sender) {
    tick(sender);
    damage.assign(canvas.Damage().begin(), canvas.Damage().end());
  };
  Form1->Button1->Click();
  Shift = 14;
  FigureRow = -3;
  clock.Advance(30ms);
  ASSERT_EQ(Shift, 15);

  TControlCanvas expected([this](int index) { return widgets.SystemColor(index); });
  expected.Resize(400, 400);
  expected.Clear(clBackground);
  expected.ClearDamage();
  expected.Brush.Color = clBlue;
  std::int32_t row = 0;
  DrawLattices(expected, 15, row);

  EXPECT_EQ(FigureRow, 20);
  EXPECT_EQ(canvas.Pen.Color, clBlack);
  EXPECT_EQ(damage, std::vector<TRect>(expected.Damage().begin(), expected.Damage().end()));
  ASSERT_EQ(canvas.Image().Width(), 400);
  ASSERT_EQ(canvas.Image().Height(), 400);
  int wrong = 0;
  for (std::int32_t y = 0; y < 400; ++y) {
    for (std::int32_t x = 0; x < 400; ++x)
      wrong += canvas.Image().At(x, y) != expected.Image().At(x, y);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(widgets.errors.empty());
}

}  // namespace
