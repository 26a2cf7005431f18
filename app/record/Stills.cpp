#include "app/record/Stills.h"

#include <png.h>

#include <stdexcept>
#include <string>

Stills::Stills(std::vector<Ms> times) : times_(std::move(times)), pictures_(times_.size()) {}

void Stills::Add(Ms time, const Bitmap& picture) {
  for (std::size_t i = 0; i < times_.size(); ++i) {
    if (!pictures_[i] && last_ && times_[i] < time) pictures_[i] = *last_;
  }
  if (!times_.empty()) last_ = picture;
}

std::vector<Bitmap> Stills::Take() {
  std::vector<Bitmap> taken;
  for (std::optional<Bitmap>& picture : pictures_) {
    if (!picture && !last_)
      throw std::logic_error("a still was asked of a recording without frames");
    taken.push_back(picture ? std::move(*picture) : *last_);
  }
  return taken;
}

std::vector<std::uint8_t> EncodePng(const Bitmap& picture) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(picture.Width()) * picture.Height() * 3);
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    for (const Pixel* pixel = picture.Row(y); pixel != picture.Row(y) + picture.Width(); ++pixel) {
      rgb.push_back(static_cast<std::uint8_t>(*pixel >> 16));
      rgb.push_back(static_cast<std::uint8_t>(*pixel >> 8));
      rgb.push_back(static_cast<std::uint8_t>(*pixel));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.Width());
  image.height = static_cast<png_uint_32>(picture.Height());
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr) == 0) {
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  }
  std::vector<std::uint8_t> bytes(size);
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  }
  bytes.resize(size);
  return bytes;
}
