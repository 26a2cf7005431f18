// frame_cost [frames]: the time of one frame of figures on our canvas, the 2084 rectangle calls of
// DrawFigures over the shifts the animation uses (-20 ... 15), on whatever the build targets.
// Without Google Benchmark, so that the same code runs natively and as WebAssembly under node,
// and the two can be set side by side.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "animation/Figures.h"
#include "platform/Canvas.h"

int main(int argc, char* argv[]) {
  const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
  TControlCanvas canvas([](int) { return RGBToColor(58, 110, 165); });
  canvas.Resize(400, 400);
  canvas.Clear(clBackground);
  canvas.Brush.Color = RGBToColor(200, 160, 0);
  std::int32_t shift = -20;
  std::int32_t row = 0;
  std::uint64_t pixels = 0;  // read, so that the frames are not optimised away
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < frames; ++i) {
    canvas.ClearDamage();
    DrawLattices(canvas, shift, row);
    pixels += canvas.Image().At(123, 30);
    shift = shift == 15 ? -20 : shift + 1;
  }
  const std::chrono::duration<double, std::micro> elapsed =
      std::chrono::steady_clock::now() - start;
  std::printf("%.2f µs a frame over %ld frames (%llu)\n",
              elapsed.count() / static_cast<double>(frames), frames,
              static_cast<unsigned long long>(pixels % 10));
  return 0;
}
