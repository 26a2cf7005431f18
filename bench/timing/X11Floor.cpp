// What a tick costs at the least on this machine's X server, without any toolkit: a bare loop
// that wakes every 30 ms on the monotonic clock and, stage by stage, does a moving tick's work as
// directly as it can be done: draw the frame with the program's own canvas into memory shared
// with the server, then put the frame's damage on a window of its own and flush. It reports the
// CPU of each stage per tick, and what that comes to at the program's rate of 72 ticks in each
// 4.1 s cycle, to set beside the program's own figure.
//
//   x11_floor [TICKS]     (on $DISPLAY; TICKS per stage, 500 unless given)

#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "animation/Figures.h"
#include "animation/Sequence.h"
#include "bench/timing/Measure.h"
#include "platform/Canvas.h"

namespace {

constexpr std::int32_t kSize = 400;
constexpr double kTicksPerSecond = kTicksPerCycle / (kCycleMs / 1000);

enum class Stage { Wake, Draw, Show };

void SleepUntilNext(timespec& next) {
  next.tv_nsec += kStepInterval * 1'000'000L;
  if (next.tv_nsec >= 1'000'000'000L) {
    next.tv_nsec -= 1'000'000'000L;
    ++next.tv_sec;
  }
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
}

struct Screen {
  xcb_connection_t* connection;
  xcb_window_t window;
  xcb_gcontext_t gc;
  xcb_shm_seg_t segment;
  std::uint8_t depth;
  Pixel* pixels;
};

// A mapped window and a shared image of the paint area's size; assumes 32-bit pixels, as the
// program checks before it shares memory.
Screen Open() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "x11_floor: cannot open the display (error %d)\n",
                 xcb_connection_has_error(connection));
    std::exit(2);
  }
  const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, root->root_depth, window, root->root, 0, 0, kSize, kSize, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, 0, nullptr);
  xcb_map_window(connection, window);
  const xcb_gcontext_t gc = xcb_generate_id(connection);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(connection, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

  const int shmId = shmget(IPC_PRIVATE, kSize * kSize * sizeof(Pixel), IPC_CREAT | 0600);
  void* memory = shmId < 0 ? reinterpret_cast<void*>(-1) : shmat(shmId, nullptr, 0);
  const xcb_shm_seg_t segment = xcb_generate_id(connection);
  xcb_generic_error_t* error =
      memory == reinterpret_cast<void*>(-1)
          ? nullptr
          : xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, shmId, 1));
  if (shmId >= 0) shmctl(shmId, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1) || error != nullptr) {
    std::free(error);
    std::fprintf(stderr, "x11_floor: the server shares no memory with this process\n");
    std::exit(2);
  }
  return {connection, window, gc, segment, root->root_depth, static_cast<Pixel*>(memory)};
}

void Put(const Screen& screen, std::span<const TRect> damage) {
  for (const TRect& r : damage) {
    xcb_shm_put_image(screen.connection, screen.window, screen.gc, kSize, kSize,
                      static_cast<std::uint16_t>(r.Left), static_cast<std::uint16_t>(r.Top),
                      static_cast<std::uint16_t>(r.Right - r.Left),
                      static_cast<std::uint16_t>(r.Bottom - r.Top),
                      static_cast<std::int16_t>(r.Left), static_cast<std::int16_t>(r.Top),
                      screen.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, screen.segment, 0);
  }
  xcb_flush(screen.connection);
}

// CPU seconds per tick over `ticks` ticks of the stage, after a few to settle.
double Run(Stage stage, int ticks, const Screen& screen, TControlCanvas& canvas) {
  std::int32_t shift = 0;
  std::int32_t row = 0;
  double start = 0;
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (int tick = -10; tick < ticks; ++tick) {
    if (tick == 0) start = CpuSeconds();
    SleepUntilNext(next);
    if (stage == Stage::Wake) continue;
    shift = shift >= kContractedShift ? kExpandedShift : shift + 1;
    canvas.ClearDamage();
    DrawLattices(canvas, shift, row);
    if (stage == Stage::Show) Put(screen, canvas.Damage());
  }
  return (CpuSeconds() - start) / ticks;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int ticks = argc > 1 ? std::atoi(argv[1]) : 500;
  if (ticks <= 0) {
    std::fprintf(stderr, "usage: x11_floor [TICKS]   (TICKS > 0)\n");
    return 2;
  }
  const Screen screen = Open();
  TControlCanvas canvas([](int) { return clBlack; });
  canvas.Resize(kSize, kSize, std::span<Pixel>(screen.pixels, kSize * kSize));
  canvas.Brush.Color = clBlue;

  struct Named {
    Stage stage;
    const char* what;
  };
  for (const Named& named : {Named{Stage::Wake, "wake up"}, Named{Stage::Draw, "+ draw the frame"},
                             Named{Stage::Show, "+ put it on the window"}}) {
    const double perTick = Run(named.stage, ticks, screen, canvas);
    std::printf("%-24s %6.1f us a tick = %.3f %% of one core at the program's rate\n", named.what,
                perTick * 1e6, perTick * kTicksPerSecond * 100);
  }
  xcb_disconnect(screen.connection);
}
