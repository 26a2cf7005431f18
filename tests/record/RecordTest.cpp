// What a viewer shows of a recording, frame by frame and pixel by pixel, held against the window
// run on its own, and the encoder's rectangles, transparency and delays.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <vector>

#include "app/record/GifEncoder.h"
#include "app/record/Recording.h"
#include "app/record/WindowPicture.h"
#include "tests/record/GifDecoding.h"
#include "tests/sequence/SequenceHarness.h"

namespace record_test {
namespace {

using sequence_test::Program;

std::vector<int> Delays(const DecodedGif& gif) {
  std::vector<int> delays;
  for (const DecodedFrame& frame : gif.frames) delays.push_back(frame.delay);
  return delays;
}

// A sink that keeps everything, for decoding.
ByteSink Into(std::vector<std::uint8_t>& bytes) {
  return [&bytes](std::span<const std::uint8_t> more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
  };
}

DecodedGif Recorded(const Schedule& schedule) {
  const auto ignore = [](Ms, const Bitmap&) {};
  std::vector<std::uint8_t> bytes;
  RecordGif(schedule, View::PaintArea, true, Into(bytes), ignore, ignore);
  return DecodeGif(bytes);
}

// Runs the window through the schedule by itself and compares what the GIF shows with its paint
// area every 10 ms: every press and tick of these schedules falls on a multiple of 10 ms, so this
// sees every picture the window shows. Also checks that the palette holds just the colours seen.
void ExpectShowsTheWindow(const DecodedGif& gif, const Schedule& schedule) {
  Program program;
  std::set<Pixel> seen;
  auto press = schedule.presses.begin();
  for (Ms time = 0; time < schedule.end; time += 10) {
    program.AdvanceTo(time);
    for (; press != schedule.presses.end() && *press == time; ++press) {
      program.form->Button1->Click();
    }
    if (time < schedule.start) continue;
    const Bitmap& canvas = program.form->PaintBox1->Canvas.Image();
    const DecodedFrame& frame = FrameAt(gif, (time - schedule.start) / 10);
    ASSERT_TRUE(frame.shown == canvas) << "at " << time << " ms";
    for (std::int32_t y = 0; y < canvas.Height(); ++y)
      seen.insert(canvas.Row(y), canvas.Row(y) + canvas.Width());
  }
  std::set<Pixel> palette;
  for (const DecodedFrame& frame : gif.frames) {
    EXPECT_EQ(frame.disposal, DISPOSE_DO_NOT);
    for (const std::uint8_t index : frame.indices) {
      if (index != frame.transparent) palette.insert(gif.palette[index]);
    }
  }
  EXPECT_EQ(palette, seen);
}

TEST(RecordedGif, OneCycleIsEveryStepAndPauseWithItsExactDelay) {
  const Schedule cycle = SteadyCycles(1);
  const DecodedGif gif = Recorded(cycle);
  ASSERT_EQ(gif.width, 400);
  ASSERT_EQ(gif.height, 400);
  EXPECT_TRUE(gif.loops);

  // 35 steps in teal (the last holds for the pause), the amber pause frame, 35 steps out (the
  // last holds again), the teal pause frame.
  std::vector<int> expected;
  for (int half = 0; half < 2; ++half) {
    expected.insert(expected.end(), 34, 3);
    expected.insert(expected.end(), {100, 3});
  }
  EXPECT_EQ(Delays(gif), expected);
  EXPECT_EQ(gif.length, 410);
  ExpectShowsTheWindow(gif, cycle);

  // Where the cycle ends the window shows the picture it began with: no seam when it loops.
  Program program;
  program.PressAt(0);
  program.AdvanceTo(cycle.end);
  EXPECT_TRUE(program.form->PaintBox1->Canvas.Image() == gif.frames.front().shown);
}

TEST(RecordedGif, PressesMidContractionAndEarlyInAPauseFromStartUp) {
  // The second press comes during the blue contraction, which then closes at 630 ms; the third
  // 200 ms into the pause after expanding (2680 … 3680), which leads to the frame at 16 and an
  // expansion of 36 steps.
  const Schedule schedule{{0, 200, 2880}, 0, 9000};
  const DecodedGif gif = Recorded(schedule);
  EXPECT_EQ(gif.length, 900);
  ExpectShowsTheWindow(gif, schedule);
  // Before the first tick: the window's colour only.
  const Pixel background = PixelOf(SystemColors(std::nullopt).Resolve(clBackground));
  const Bitmap& first = gif.frames.front().shown;
  EXPECT_TRUE(first == Bitmap(400, 400, background));
  EXPECT_EQ(gif.frames.front().delay, 3);
}

TEST(RecordedGif, LaterCyclesRepeatTheFirstExactly) {
  const DecodedGif one = Recorded(SteadyCycles(1));
  const DecodedGif three = Recorded(SteadyCycles(3));
  ASSERT_EQ(three.frames.size(), 3 * one.frames.size());
  EXPECT_EQ(three.length, 3 * one.length);
  for (std::size_t i = 0; i < three.frames.size(); ++i) {
    const DecodedFrame& frame = one.frames[i % one.frames.size()];
    ASSERT_EQ(three.frames[i].delay, frame.delay) << "frame " << i;
    ASSERT_TRUE(three.frames[i].shown == frame.shown) << "frame " << i;
  }
}

// The file goes out as the frames are made, not held until the end: whatever the length of the
// recording, no more than a frame or two of it is held.
TEST(RecordedGif, GoesToTheSinkAsTheFramesAreMade) {
  const Schedule schedule = SteadyCycles(3);
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> sizeAtFrame;
  RecordGif(
      schedule, View::PaintArea, true, Into(bytes), [](Ms, const Bitmap&) {},
      [&](Ms, const Bitmap&) { sizeAtFrame.push_back(bytes.size()); });
  ASSERT_EQ(sizeAtFrame.size(), 3 * 72u);
  EXPECT_GT(sizeAtFrame[72], 0u);
  // By the last frame, all but the last picture and the file's end are out.
  EXPECT_GT(sizeAtFrame.back(), bytes.size() * 9 / 10);
}

// A sink that fails, as a full disk or a closed pipe does, ends the recording at once with its
// own error.
TEST(RecordedGif, ASinkThatFailsEndsTheRecordingWithItsError) {
  struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  std::size_t taken = 0;
  int framesAfter = 0;
  const auto refuseAfterAFewBlocks = [&](std::span<const std::uint8_t> more) {
    if (taken > 2000) throw Refused("no more");
    taken += more.size();
  };
  const auto ignore = [](Ms, const Bitmap&) {};
  EXPECT_THROW(RecordGif(SteadyCycles(20), View::PaintArea, true, refuseAfterAFewBlocks, ignore,
                         [&](Ms, const Bitmap&) {
                           if (taken > 2000) ++framesAfter;
                         }),
               Refused);
  EXPECT_LE(framesAfter, 1) << "frames recorded after the sink failed";
}

// Frames of a few pixels, each a colour of its own, for the encoder alone.
constexpr std::array<Pixel, 4> kColours{0xFF3A6EA5, 0xFF000000, 0xFFC8A000, 0xFF00A0C8};

Bitmap Picture(int colour) {
  return Bitmap(6, 4, kColours[colour]);
}

std::vector<std::uint8_t> Encode(const std::vector<std::pair<Ms, Bitmap>>& frames, Ms end) {
  std::vector<std::uint8_t> bytes;
  GifEncoder encoder(6, 4, kColours, false, Into(bytes));
  for (const auto& [time, picture] : frames) encoder.Add(time, picture);
  encoder.Finish(end);
  return bytes;
}

TEST(GifEncoder, DelaysCarryTheRoundingAndLeaveOutWhatRoundsToNothing) {
  // Starts at 0, 4, 16, 33 and 1237 ms round to 0, 0, 2, 3 and 124 hundredths; the first frame
  // rounds to nothing and is left out; the end, 2000 ms, to 200.
  const DecodedGif gif = DecodeGif(Encode(
      {{0, Picture(0)}, {4, Picture(1)}, {16, Picture(2)}, {33, Picture(3)}, {1237, Picture(0)}},
      2000));
  EXPECT_EQ(Delays(gif), (std::vector<int>{2, 1, 121, 76}));
  EXPECT_EQ(gif.length, 200);
  EXPECT_FALSE(gif.loops);
  ASSERT_EQ(gif.frames.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(gif.frames[i].shown == Picture(static_cast<int>((i + 1) % 4))) << "frame " << i;
  }
}

TEST(GifEncoder, ADelayLongerThanAFrameCarriesGoesOnInBlankFrames) {
  // 700 s is 70000 hundredths; a frame carries at most 65535.
  const DecodedGif gif = DecodeGif(Encode({{0, Picture(0)}, {10, Picture(1)}}, 700'010));
  EXPECT_EQ(Delays(gif), (std::vector<int>{1, 65535, 4465}));
  ASSERT_EQ(gif.frames.size(), 3u);
  const DecodedFrame& blank = gif.frames[2];
  EXPECT_EQ(blank.rect, (TRect{0, 0, 1, 1}));
  EXPECT_EQ(blank.indices, std::vector<std::uint8_t>{static_cast<std::uint8_t>(blank.transparent)});
  EXPECT_TRUE(blank.shown == Picture(1));
}

TEST(GifEncoder, AFrameIsTheChangedRectangleWithTheUnchangedPixelsTransparent) {
  Bitmap changed = Picture(0);
  changed.Row(1)[4] = kColours[2];
  changed.Row(3)[2] = kColours[3];
  const DecodedGif gif = DecodeGif(Encode({{0, Picture(0)}, {30, changed}}, 60));
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].rect, (TRect{0, 0, 6, 4}));
  const DecodedFrame& second = gif.frames[1];
  EXPECT_EQ(second.rect, (TRect{2, 1, 5, 4}));
  // Palette order: the colours as given, then the transparent index.
  const std::uint8_t t = 4;
  EXPECT_EQ(second.transparent, t);
  EXPECT_EQ(second.indices, (std::vector<std::uint8_t>{t, t, 2, t, t, t, 3, t, t}));
  EXPECT_TRUE(second.shown == changed);
  EXPECT_EQ(gif.palette.size(), 8u);
}

TEST(WindowPicture, PutsThePaintAreaAndTheButtonWhereTheLayoutDoes) {
  Program program;
  program.PressAt(0);
  program.AdvanceTo(450);
  const SystemColors& colors = program.app.Colors();
  WindowPicture window(*program.form, colors);
  const Bitmap& paintArea = program.form->PaintBox1->Canvas.Image();
  const Bitmap& picture = window.With(paintArea);
  ASSERT_EQ(picture.Width(), 429);
  ASSERT_EQ(picture.Height(), 495);
  for (std::int32_t y = 0; y < 400; ++y) {
    ASSERT_TRUE(std::equal(paintArea.Row(y), paintArea.Row(y) + 400, picture.Row(30 + y) + 10))
        << "row " << y;
  }
  const Pixel window_ = PixelOf(colors.Resolve(clBackground));
  const Pixel black = PixelOf(clBlack);
  const Pixel face = PixelOf(colors.Of(15));
  struct Probe {
    std::int32_t x, y;
    Pixel pixel;
  };
  for (const Probe& probe : {Probe{0, 0, window_}, Probe{9, 29, window_}, Probe{7, 432, window_},
                             Probe{8, 432, black}, Probe{82, 456, black}, Probe{83, 456, window_},
                             Probe{8, 457, window_}, Probe{9, 433, face}, Probe{81, 455, face}}) {
    EXPECT_EQ(picture.At(probe.x, probe.y), probe.pixel) << probe.x << ", " << probe.y;
  }
  // The caption, black on the face, somewhere inside the button.
  std::size_t captionPixels = 0;
  for (std::int32_t y = 433; y < 456; ++y) {
    captionPixels +=
        static_cast<std::size_t>(std::count(picture.Row(y) + 9, picture.Row(y) + 82, black));
  }
  EXPECT_GT(captionPixels, 50u);
}

}  // namespace
}  // namespace record_test
