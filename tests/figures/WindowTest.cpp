// The frame as the real window draws it: its handler draws on PaintBox1 exactly the frame of the
// current Shift, over the window's background, and leaves the row counter at 20.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "animation/Figures.h"
#include "app/record/HeadlessStart.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/backends/null/ManualClock.h"
#include "platform/backends/null/NullWidgetSet.h"
#include "tests/figures/PrintRect.h"
#include "tests/platform/CaseName.h"
#include "ui/Unit1.h"

namespace {

using namespace std::chrono_literals;

class Window : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(Form1, nullptr); }

  HeadlessProgram<> program;
  widgetset::NullWidgetSet& widgets = program.platform.widgets;
  ManualClock& clock = program.platform.clock;
  TApplication& app = program.platform.application;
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

  TControlCanvas expected([this](int index) { return app.Colors().Of(index); });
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

// A window system that shows the paint area from memory of its own, as the X11 backend does.
class LendingWidgetSet : public widgetset::NullWidgetSet {
 public:
  struct LentPaintBox : widgetset::PaintBoxHandle {
    explicit LentPaintBox(std::vector<Pixel>& lent) : memory(lent) {}
    std::span<Pixel> Storage() override { return memory; }
    void Present(std::span<const TRect>) override {}
    std::vector<Pixel>& memory;
  };

  std::unique_ptr<widgetset::PaintBoxHandle> CreatePaintBox(widgetset::WindowHandle&,
                                                            TPaintBox& paintBox) override {
    // Not the window's colour, so that a canvas that forgot to clear it would show.
    memory.assign(static_cast<std::size_t>(paintBox.Width) * paintBox.Height, 0xFF000000u);
    return std::make_unique<LentPaintBox>(memory);
  }

  std::vector<Pixel> memory;
};

TEST(LentStorage, StartsInTheWindowsColourTakesEveryFrameAndCopiesOfTheImageAreTheirOwn) {
  HeadlessProgram<ManualClock, LendingWidgetSet> program;
  LendingWidgetSet& widgets = program.platform.widgets;
  ManualClock& clock = program.platform.clock;
  const TApplication& app = program.platform.application;
  ASSERT_NE(Form1, nullptr);
  const Bitmap& image = Form1->PaintBox1->Canvas.Image();
  ASSERT_EQ(image.Row(0), widgets.memory.data());
  const Pixel background = PixelOf(app.Colors().Resolve(clBackground));
  EXPECT_EQ(std::count(widgets.memory.begin(), widgets.memory.end(), background), 400 * 400);

  const Bitmap before = image;
  Form1->Button1->Click();
  clock.Advance(30ms);
  EXPECT_NE(std::count(widgets.memory.begin(), widgets.memory.end(), background), 400 * 400)
      << "the frame was not drawn in the lent memory";
  EXPECT_EQ(std::count(before.Row(0), before.Row(0) + 400 * 400, background), 400 * 400)
      << "a copy of the image changed with it";
  Form1 = nullptr;
}

// A window system that may report a desktop colour, and keeps the colour each window is made in.
class DesktopWidgetSet : public widgetset::NullWidgetSet {
 public:
  std::optional<TGraphicsColor> DesktopColor() const override { return desktop; }
  std::unique_ptr<widgetset::WindowHandle> CreateWindow(TForm& form,
                                                        TGraphicsColor background) override {
    windowColors.push_back(background);
    return NullWidgetSet::CreateWindow(form, background);
  }

  std::optional<TGraphicsColor> desktop;
  std::vector<TGraphicsColor> windowColors;
};

struct DesktopCase {
  const char* name;
  std::optional<TGraphicsColor> reported;
  TGraphicsColor shown;
};

class DesktopColour : public testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopColour, IsTheWindowsAndThePaintAreasColourBeforeAnyFrame) {
  DesktopWidgetSet widgets;
  widgets.desktop = GetParam().reported;
  ManualClock clock;
  TApplication app{widgets, clock};
  RequireDerivedFormResource = true;
  app.CreateForm(Form1);
  RequireDerivedFormResource = false;
  ASSERT_NE(Form1, nullptr);

  EXPECT_EQ(widgets.windowColors, std::vector<TGraphicsColor>{GetParam().shown});
  const Bitmap& image = Form1->PaintBox1->Canvas.Image();
  EXPECT_EQ(std::count(image.Row(0), image.Row(0) + 400 * 400, PixelOf(GetParam().shown)),
            400 * 400);
  Form1 = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Window, DesktopColour,
    testing::Values(DesktopCase{"NoneReported", std::nullopt, RGBToColor(58, 110, 165)},
                    DesktopCase{"Reported", RGBToColor(0, 128, 128), RGBToColor(0, 128, 128)}),
    testing_support::CaseName{});

}  // namespace
