#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/record/Recording.h"
#include "platform/Canvas.h"

// A GIF's delays count hundredths of a second. Each frame's start is rounded to the nearest
// hundredth of the time since the recording began and its delay runs to the next frame's rounded
// start, so what one delay rounds off the next one gets back: the delays always add up to the
// recorded time rounded once, never drifting. A frame whose delay rounds to nothing is left out.
constexpr std::int64_t HundredthsAt(Ms time) {
  return (time + 5) / 10;
}

// Every colour that the frames hold, in the order first seen.
class PaletteCollector {
 public:
  void Add(const Bitmap& picture);
  const std::vector<Pixel>& Colours() const { return colours_; }

 private:
  std::vector<Pixel> colours_;
};

// Where the bytes of a GIF go as they are made; it raises to stop the encoding.
using ByteSink = std::function<void(std::span<const std::uint8_t> bytes)>;

// Writes an animated GIF frame by frame with giflib, handing its bytes to a sink as they are
// made, so that nothing but the last two pictures is held. One global palette holds the
// given colours and, after them, an index that marks a pixel as unchanged. Each frame is the
// smallest rectangle in which the picture differs from the one shown before, its unchanged
// pixels transparent, laid over what is shown ("do not dispose"); the first frame is the whole
// picture.
class GifEncoder {
 public:
  // At most 255 colours; `loop` adds the NETSCAPE2.0 extension that makes viewers loop forever.
  GifEncoder(std::int32_t width, std::int32_t height, std::span<const Pixel> colours, bool loop,
             ByteSink sink);
  ~GifEncoder();
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;

  // The picture shown from `time` (milliseconds since the recording began, never going back) on,
  // of the encoder's size and in its colours.
  void Add(Ms time, const Bitmap& picture);
  // Ends the last picture at `end` and writes the end of the file.
  void Finish(Ms end);

  // Pictures written so far, not counting the blank frames that stretch a delay beyond the
  // longest one a frame can carry.
  int Frames() const { return frames_; }

 private:
  struct Pending {
    Ms time;
    Bitmap picture;
  };

  void Write(const Pending& frame, std::int64_t delay);
  void Check(int result, const char* step);
  void PutImage(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                std::int64_t delay, const std::function<void(std::int32_t, std::uint8_t*)>& row);
  std::uint8_t IndexOf(Pixel pixel);
  static int Output(struct GifFileType* gif, const std::uint8_t* data, int length);

  std::int32_t width_;
  std::int32_t height_;
  std::vector<Pixel> colours_;
  std::uint8_t transparent_;
  struct GifFileType* gif_ = nullptr;
  ByteSink sink_;
  // What the sink raised, to be raised again once giflib has returned: it does not pass through
  // giflib's C frames.
  std::exception_ptr sinkError_;
  std::optional<Pending> pending_;
  std::optional<Bitmap> shown_;
  std::vector<std::uint8_t> line_;
  int frames_ = 0;
};

// The schedule recorded as a GIF into the sink: a first run finds the colours for the palette, a
// second one writes the frames. `first` sees the frames of the first run, `second` those of the
// second. Returns the frames written, as GifEncoder::Frames counts them.
int RecordGif(const Schedule& schedule, View view, bool loop, const ByteSink& sink,
              const FrameHandler& first, const FrameHandler& second);
