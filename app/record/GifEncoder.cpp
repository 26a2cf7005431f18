#include "app/record/GifEncoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// The longest delay one frame can carry, in hundredths.
constexpr std::int64_t kLongestDelay = 0xFFFF;

[[noreturn]] void Fail(const char* step, int error) {
  const char* reason = GifErrorString(error);
  throw std::runtime_error(std::string("GIF encoding failed at ") + step + ": " +
                           (reason != nullptr ? reason : "unknown error"));
}

}  // namespace

void PaletteCollector::Add(const Bitmap& picture) {
  Pixel last = 0;
  bool any = false;
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    for (const Pixel* pixel = picture.Row(y); pixel != picture.Row(y) + picture.Width(); ++pixel) {
      if (any && *pixel == last) continue;
      any = true;
      last = *pixel;
      if (std::ranges::find(colours_, last) == colours_.end()) colours_.push_back(last);
    }
  }
}

GifEncoder::GifEncoder(std::int32_t width, std::int32_t height, std::span<const Pixel> colours,
                       bool loop, ByteSink sink)
    : width_(width),
      height_(height),
      colours_(colours.begin(), colours.end()),
      sink_(std::move(sink)) {
  if (colours_.size() > 255) throw std::runtime_error("a GIF holds at most 256 colours");
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
    throw std::runtime_error("a GIF is 1 to 65535 pixels wide and high");
  }
  transparent_ = static_cast<std::uint8_t>(colours_.size());
  line_.resize(static_cast<std::size_t>(width));

  int error = 0;
  gif_ = EGifOpen(this, &GifEncoder::Output, &error);
  if (gif_ == nullptr) Fail("open", error);
  EGifSetGifVersion(gif_, true);

  // The map's size is a power of two; entries past the colours and the transparent index are
  // never used.
  const int bits = GifBitSize(static_cast<int>(colours_.size()) + 1);
  std::vector<GifColorType> entries(std::size_t{1} << bits, GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    entries[i] = {static_cast<GifByteType>(colours_[i] >> 16),
                  static_cast<GifByteType>(colours_[i] >> 8),
                  static_cast<GifByteType>(colours_[i])};
  }
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
  if (map == nullptr) Fail("colour map", E_GIF_ERR_NOT_ENOUGH_MEM);
  const int screen = EGifPutScreenDesc(gif_, width, height, 8, 0, map);
  GifFreeMapObject(map);
  Check(screen, "screen descriptor");

  if (loop) {
    static constexpr std::array<GifByteType, 3> kForever{1, 0, 0};  // sub-block 1, count 0
    Check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE), "loop extension");
    Check(EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0"), "loop extension");
    Check(EGifPutExtensionBlock(gif_, 3, kForever.data()), "loop extension");
    Check(EGifPutExtensionTrailer(gif_), "loop extension");
  }
}

GifEncoder::~GifEncoder() {
  if (gif_ == nullptr) return;
  // Given up half way: the end of the file that closing writes goes nowhere.
  sink_ = nullptr;
  EGifCloseFile(gif_, nullptr);
}

int GifEncoder::Output(GifFileType* gif, const std::uint8_t* data, int length) {
  auto& encoder = *static_cast<GifEncoder*>(gif->UserData);
  if (!encoder.sink_) return length;
  if (encoder.sinkError_) return 0;
  try {
    encoder.sink_({data, static_cast<std::size_t>(length)});
  } catch (...) {
    encoder.sinkError_ = std::current_exception();
    return 0;  // a short write: giflib fails the step, and Check raises the sink's error
  }
  return length;
}

void GifEncoder::Check(int result, const char* step) {
  if (sinkError_) std::rethrow_exception(std::exchange(sinkError_, nullptr));
  if (result != GIF_OK) Fail(step, gif_->Error);
}

void GifEncoder::Add(Ms time, const Bitmap& picture) {
  if (picture.Width() != width_ || picture.Height() != height_) {
    throw std::runtime_error("a frame's size differs from the GIF's");
  }
  if (pending_) {
    const std::int64_t delay = HundredthsAt(time) - HundredthsAt(pending_->time);
    if (delay < 0) throw std::runtime_error("frames out of order");
    if (delay > 0) Write(*pending_, delay);
    pending_->time = time;
    pending_->picture = picture;
  } else {
    pending_.emplace(Pending{time, picture});
  }
}

void GifEncoder::Finish(Ms end) {
  if (pending_) {
    const std::int64_t delay = HundredthsAt(end) - HundredthsAt(pending_->time);
    if (delay > 0 || frames_ == 0) Write(*pending_, std::max<std::int64_t>(delay, 0));
    pending_.reset();
  }
  int error = 0;
  GifFileType* gif = std::exchange(gif_, nullptr);
  const int closed = EGifCloseFile(gif, &error);
  if (sinkError_) std::rethrow_exception(std::exchange(sinkError_, nullptr));
  if (closed != GIF_OK) Fail("close", error);
}

std::uint8_t GifEncoder::IndexOf(Pixel pixel) {
  const auto found = std::ranges::find(colours_, pixel);
  if (found == colours_.end())
    throw std::runtime_error("a frame holds a colour not in the palette");
  return static_cast<std::uint8_t>(found - colours_.begin());
}

void GifEncoder::Write(const Pending& frame, std::int64_t delay) {
  const Bitmap& picture = frame.picture;
  // The rectangle that differs from what is shown; the whole picture when nothing is.
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = width_;
  std::int32_t bottom = height_;
  if (shown_) {
    left = width_;
    top = height_;
    right = 0;
    bottom = 0;
    for (std::int32_t y = 0; y < height_; ++y) {
      const Pixel* now = picture.Row(y);
      const Pixel* before = shown_->Row(y);
      const auto [first, rest] = std::mismatch(now, now + width_, before);
      if (first == now + width_) continue;
      std::int32_t last = width_ - 1;
      while (now[last] == before[last]) --last;
      left = std::min(left, static_cast<std::int32_t>(first - now));
      right = std::max(right, last + 1);
      top = std::min(top, y);
      bottom = y + 1;
    }
    // Unchanged: a single transparent pixel carries the delay.
    if (left >= right) {
      left = 0;
      top = 0;
      right = 1;
      bottom = 1;
    }
  }

  const Bitmap* before = shown_ ? &*shown_ : nullptr;
  PutImage(left, top, right - left, bottom - top, delay, [&](std::int32_t y, std::uint8_t* line) {
    const Pixel* now = picture.Row(y) + left;
    const Pixel* was = before != nullptr ? before->Row(y) + left : nullptr;
    Pixel lastPixel = 0;
    std::uint8_t lastIndex = 0;
    bool any = false;
    for (std::int32_t x = 0; x < right - left; ++x) {
      if (was != nullptr && now[x] == was[x]) {
        line[x] = transparent_;
        continue;
      }
      if (!any || now[x] != lastPixel) {
        lastPixel = now[x];
        lastIndex = IndexOf(lastPixel);
        any = true;
      }
      line[x] = lastIndex;
    }
  });
  if (shown_) {
    for (std::int32_t y = top; y < bottom; ++y) {
      std::copy(picture.Row(y) + left, picture.Row(y) + right, shown_->Row(y) + left);
    }
  } else {
    shown_ = picture;
  }
  ++frames_;
}

void GifEncoder::PutImage(std::int32_t left, std::int32_t top, std::int32_t width,
                          std::int32_t height, std::int64_t delay,
                          const std::function<void(std::int32_t, std::uint8_t*)>& row) {
  // A delay longer than one frame can carry goes on in blank frames of one transparent pixel.
  for (bool image = true; image || delay > 0; image = false) {
    const std::int64_t part = std::min(delay, kLongestDelay);
    delay -= part;
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, static_cast<int>(part), transparent_};
    std::array<GifByteType, 4> extension{};
    EGifGCBToExtension(&control, extension.data());
    Check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension.data()), "graphics control");
    const std::int32_t w = image ? width : 1;
    const std::int32_t h = image ? height : 1;
    Check(EGifPutImageDesc(gif_, image ? left : 0, image ? top : 0, w, h, false, nullptr),
          "image descriptor");
    for (std::int32_t y = 0; y < h; ++y) {
      if (image) {
        row(top + y, line_.data());
      } else {
        line_[0] = transparent_;
      }
      Check(EGifPutLine(gif_, line_.data(), w), "image data");
    }
  }
}

int RecordGif(const Schedule& schedule, View view, bool loop, const ByteSink& sink,
              const FrameHandler& first, const FrameHandler& second) {
  PaletteCollector palette;
  std::int32_t width = 0;
  std::int32_t height = 0;
  Record(schedule, view, [&](Ms time, const Bitmap& picture) {
    palette.Add(picture);
    width = picture.Width();
    height = picture.Height();
    first(time, picture);
  });
  GifEncoder gif(width, height, palette.Colours(), loop, sink);
  Record(schedule, view, [&](Ms time, const Bitmap& picture) {
    gif.Add(time, picture);
    second(time, picture);
  });
  gif.Finish(schedule.end - schedule.start);
  return gif.Frames();
}
