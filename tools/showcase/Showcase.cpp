// fourbars_showcase <program> <output-folder> [argument ...]
//
// Shows Fourbars at work where there is no display: runs it on a private Xvfb server, presses its
// button with XTest, saves PNG screenshots of the window at a few moments of the first cycle,
// closes the window, and ends with the program's exit code.

#include <QImage>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/xdriver/FourbarsWindow.h"
#include "tools/xdriver/XDriver.h"

namespace {

using namespace fourbars_window;
using xdriver::Clock;
using xdriver::Image;
using xdriver::milliseconds;

void SavePng(const Image& image, const std::filesystem::path& path) {
  QImage png(image.width, image.height, QImage::Format_RGB32);
  for (int y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(png.scanLine(y));
    for (int x = 0; x < image.width; ++x) row[x] = 0xFF000000u | image.At(x, y);
  }
  if (!png.save(QString::fromStdString(path.string()), "PNG")) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

struct Moment {
  const char* file;
  std::size_t step;  // in FramesAfterPress()
  int due;           // milliseconds after the press, with every tick on time
};

int Run(const std::string& program, const std::vector<std::string>& arguments,
        const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  xdriver::PrivateXServer server;
  xdriver::XSession x(server.DisplayName());
  // A private run has a runtime directory of its own too, which a shell without a desktop session
  // lacks: without one, Qt warns on every start.
  const xdriver::TempDir runtime;
  std::vector<std::string> environment =
      xdriver::Without(xdriver::EnvironmentFor(server.DisplayName()), {"XDG_RUNTIME_DIR"});
  environment.push_back("XDG_RUNTIME_DIR=" + runtime.Path().string());
  xdriver::ChildProcess fourbars(program, arguments, environment);
  // Wine, when it runs the program, may take its time the first time.
  const xdriver::WindowId window = x.WaitForWindow(kTitle, milliseconds(60000));

  // A picture counts when two readings in a row agree, so that none is saved half-way through
  // the program putting a frame on the screen.
  std::optional<Image> previous;
  auto stableGrab = [&]() -> std::optional<Image> {
    Image image = x.Grab(window);
    const bool stable = previous == image;
    previous = image;
    return stable ? std::optional<Image>(std::move(image)) : std::nullopt;
  };

  auto deadline = Clock::now() + milliseconds(10000);
  for (;;) {
    if (Clock::now() >= deadline) throw std::runtime_error("the window was not painted in 10 s");
    // Before the press the paint area shows the window's colour, as the window's corner does.
    if (const auto image = stableGrab(); image && Untouched(PaintAreaOf(*image), image->At(0, 0))) {
      SavePng(*image, folder / "1-before-press.png");
      std::printf("  1-before-press.png         before the press\n");
      break;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }

  x.Click(window, kButtonCentreX, kButtonCentreY);
  const auto pressed = Clock::now();
  const std::vector<Reading> frames = FramesAfterPress();
  const std::vector<Moment> moments{{"2-contracting-blue.png", 8, 240},
                                    {"3-ring-amber.png", 16, 1450},
                                    {"4-expanding-amber.png", 36, 2080},
                                    {"5-expanded-teal.png", 52, 3500}};
  std::size_t step = 0;
  bool allRecognised = true;
  for (const Moment& moment : moments) {
    // A picture that is not recognised in good time is saved as it is: it shows what went wrong.
    const auto late = pressed + milliseconds(moment.due + 2000);
    for (;;) {
      if (Clock::now() >= late) {
        SavePng(x.Grab(window), folder / moment.file);
        std::printf("  %-26s not recognised: no %s %d frame within %d ms of the press\n",
                    moment.file, NameOf(frames[moment.step].fill).data(), frames[moment.step].shift,
                    moment.due + 2000);
        allRecognised = false;
        break;
      }
      const auto image = stableGrab();
      std::optional<std::size_t> at;
      if (image) at = StepOf(frames, step, ReadFrame(PaintAreaOf(*image)));
      if (at) step = *at;
      if (at && *at >= moment.step) {
        SavePng(*image, folder / moment.file);
        const auto ms = std::chrono::duration_cast<milliseconds>(Clock::now() - pressed).count();
        std::printf(
            "  %-26s %s, shift %d, %lld ms after the press%s\n", moment.file,
            NameOf(frames[*at].fill).data(), frames[*at].shift, static_cast<long long>(ms),
            *at > moment.step ? " (the frame wanted came and went between two readings)" : "");
        break;
      }
      std::this_thread::sleep_for(milliseconds(1));
    }
  }

  x.Close(window);
  const std::optional<int> code = fourbars.WaitForExit(milliseconds(10000));
  if (!allRecognised) std::printf("Some screenshots do not show the frames expected.\n");
  if (!code) {
    std::printf(
        "Fourbars did not end within 10 s of closing its window and was killed; the screenshots "
        "are in %s/.\n",
        folder.string().c_str());
    return 1;
  }
  std::printf("Fourbars ended with exit code %d; the screenshots are in %s/.\n", *code,
              folder.string().c_str());
  return *code;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <program> <output-folder> [argument ...]\n",
                 argc > 0 ? argv[0] : "showcase");
    return 2;
  }
  // Each line as it is made, in order with the program's own on standard error.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    std::printf("Screenshots of its first cycle:\n");
    return Run(argv[1], std::vector<std::string>(argv + 3, argv + argc), argv[2]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fourbars_showcase: %s\n", error.what());
    return 1;
  }
}
