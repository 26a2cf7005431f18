#include "tests/record/GifDecoding.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace record_test {

namespace {

struct Input {
  std::span<const std::uint8_t> rest;
};

int Read(GifFileType* gif, GifByteType* buffer, int length) {
  auto& input = *static_cast<Input*>(gif->UserData);
  const std::size_t count = std::min(input.rest.size(), static_cast<std::size_t>(length));
  std::memcpy(buffer, input.rest.data(), count);
  input.rest = input.rest.subspan(count);
  return static_cast<int>(count);
}

bool IsLoopExtension(const ExtensionBlock& block) {
  return block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
         std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0;
}

}  // namespace

DecodedGif DecodeGif(std::span<const std::uint8_t> bytes) {
  DecodedGif decoded;
  Input input{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, &Read, &error);
  if (gif == nullptr) {
    ADD_FAILURE() << "not a GIF: " << GifErrorString(error);
    return decoded;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "unreadable GIF: " << GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return decoded;
  }
  decoded.width = gif->SWidth;
  decoded.height = gif->SHeight;
  if (gif->SColorMap != nullptr) {
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      decoded.palette.push_back(0xFF000000u | c.Red << 16 | c.Green << 8 | c.Blue);
    }
  }
  const auto anyLoop = [](int count, const ExtensionBlock* blocks) {
    return std::any_of(blocks, blocks + count, IsLoopExtension);
  };
  decoded.loops = anyLoop(gif->ExtensionBlockCount, gif->ExtensionBlocks);

  Bitmap screen(decoded.width, decoded.height,
                gif->SBackGroundColor < static_cast<int>(decoded.palette.size())
                    ? decoded.palette[gif->SBackGroundColor]
                    : 0xFF000000u);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    decoded.loops = decoded.loops || anyLoop(image.ExtensionBlockCount, image.ExtensionBlocks);
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, i, &control);
    DecodedFrame frame;
    frame.start = decoded.length;
    frame.delay = control.DelayTime;
    frame.disposal = control.DisposalMode;
    frame.transparent = control.TransparentColor;
    const GifImageDesc& desc = image.ImageDesc;
    frame.rect = {desc.Left, desc.Top, desc.Left + desc.Width, desc.Top + desc.Height};
    frame.indices.assign(image.RasterBits,
                         image.RasterBits + static_cast<std::size_t>(desc.Width) * desc.Height);
    EXPECT_EQ(desc.ColorMap, nullptr) << "frame " << i << " has a palette of its own";
    EXPECT_FALSE(desc.Interlace) << "frame " << i;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const int index = frame.indices[static_cast<std::size_t>(y) * desc.Width + x];
        if (index == frame.transparent) continue;
        if (index >= static_cast<int>(decoded.palette.size())) {
          ADD_FAILURE() << "frame " << i << ": index " << index << " outside the palette";
          continue;
        }
        if (desc.Left + x < decoded.width && desc.Top + y < decoded.height) {
          screen.Row(desc.Top + y)[desc.Left + x] = decoded.palette[index];
        }
      }
    }
    frame.shown = screen;
    decoded.length += frame.delay;
    decoded.frames.push_back(std::move(frame));
  }
  DGifCloseFile(gif, &error);
  return decoded;
}

const DecodedFrame& FrameAt(const DecodedGif& gif, std::int64_t hundredths) {
  const auto after = std::ranges::upper_bound(gif.frames, hundredths, {}, &DecodedFrame::start);
  return *std::prev(after);
}

}  // namespace record_test
