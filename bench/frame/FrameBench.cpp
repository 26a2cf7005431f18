// The cost of one frame of figures, three ways, over the shifts the animation uses (-20 ... 15):
//
//   OurFrame       the 2084 rectangle calls on the 400 x 400 canvas, as the window draws them;
//   QPainterFrame  the same rectangles through QPainter::drawRect into a QImage of that size;
//   FillFloor      only the row fills that put a frame's pixels in place, found beforehand.
//
// Each reports frames per second as items/s.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "animation/Figures.h"
#include "platform/Canvas.h"

namespace {

constexpr std::int32_t kSize = 400;
constexpr std::int32_t kFirstShift = -20;
constexpr std::int32_t kLastShift = 15;
constexpr TGraphicsColor kBrush = 0x0000A0C8;
constexpr TGraphicsColor kBackground = 0x00A56E3A;

std::int32_t NextShift(std::int32_t s) {
  return s == kLastShift ? kFirstShift : s + 1;
}

TControlCanvas NewCanvas() {
  TControlCanvas canvas([](int) { return kBackground; });
  canvas.Resize(kSize, kSize);
  canvas.Clear(clBackground);
  canvas.ClearDamage();
  canvas.Brush.Color = kBrush;
  return canvas;
}

// The canvas's rule on QPainter. With a one-pixel pen drawRect covers one column and one row
// more than its width and height, so the rectangle is made one smaller to cover X1 ... X2-1 and
// Y1 ... Y2-1.
struct PainterCanvas {
  QPainter& painter;
  void Rectangle(const TRect& r) {
    painter.drawRect(QRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1));
  }
};

void PaintWithQPainter(QImage& image, std::int32_t s) {
  QPainter painter(&image);
  QPen pen(Qt::black);
  pen.setWidth(1);
  painter.setPen(pen);
  painter.setBrush(QColor(0xC8, 0xA0, 0x00));
  PainterCanvas canvas{painter};
  std::int32_t row = 0;
  DrawLattices(canvas, s, row);
}

// How many pixels QPainter paints otherwise than our canvas. It leaves out the bottom right
// corner of a bar that starts two or more columns left of the image (at most 4 pixels a frame);
// any more and the comparison would mean nothing.
int PixelsDifferingFromOurs(std::int32_t s) {
  TControlCanvas ours = NewCanvas();
  std::int32_t row = 0;
  DrawLattices(ours, s, row);
  QImage image(kSize, kSize, QImage::Format_RGB32);
  image.fill(QColor(0x3A, 0x6E, 0xA5));
  PaintWithQPainter(image, s);
  int differing = 0;
  for (std::int32_t y = 0; y < kSize; ++y) {
    const auto* theirs = reinterpret_cast<const Pixel*>(image.constScanLine(y));
    for (std::int32_t x = 0; x < kSize; ++x) differing += theirs[x] != ours.Image().At(x, y);
  }
  return differing;
}

void OurFrame(benchmark::State& state) {
  TControlCanvas canvas = NewCanvas();
  std::int32_t row = 0;
  std::int32_t s = kFirstShift;
  for (auto _ : state) {
    DrawLattices(canvas, s, row);
    canvas.ClearDamage();
    benchmark::DoNotOptimize(canvas.Image().Row(0));
    benchmark::ClobberMemory();
    s = NextShift(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OurFrame);

void QPainterFrame(benchmark::State& state) {
  for (std::int32_t s = kFirstShift; s <= kLastShift; ++s) {
    if (PixelsDifferingFromOurs(s) > 4) {
      state.SkipWithError("QPainter draws other pixels than our canvas");
      return;
    }
  }
  QImage image(kSize, kSize, QImage::Format_RGB32);
  image.fill(QColor(0x3A, 0x6E, 0xA5));
  std::int32_t s = kFirstShift;
  for (auto _ : state) {
    PaintWithQPainter(image, s);
    benchmark::DoNotOptimize(image.constBits());
    benchmark::ClobberMemory();
    s = NextShift(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(QPainterFrame);

// The floor: every pixel that a frame covers written once, by one fill per row of each visible
// rectangle, with no clipping, colour lookup or border to work out.
void FillFloor(benchmark::State& state) {
  std::vector<std::vector<TRect>> visible;
  for (std::int32_t s = kFirstShift; s <= kLastShift; ++s) {
    TControlCanvas canvas = NewCanvas();
    std::int32_t row = 0;
    DrawLattices(canvas, s, row);
    visible.emplace_back(canvas.Damage().begin(), canvas.Damage().end());
  }
  std::vector<Pixel> image(static_cast<std::size_t>(kSize) * kSize, PixelOf(kBackground));
  const Pixel fill = PixelOf(kBrush);
  std::size_t frame = 0;
  for (auto _ : state) {
    for (const TRect& r : visible[frame]) {
      for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
        Pixel* line = image.data() + static_cast<std::size_t>(y) * kSize;
        std::fill(line + r.Left, line + r.Right, fill);
      }
    }
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
    frame = frame + 1 == visible.size() ? 0 : frame + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FillFloor);

}  // namespace

BENCHMARK_MAIN();
