#include "tests/resources/ProgramResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace testing_support {
namespace {

std::uint32_t U32BigEndian(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}

// An icon image as an .ico file or an RT_ICON resource holds it: PNG, or a bitmap header followed
// by the colour and mask rows.
IconImage ReadImage(const Bytes& data) {
  IconImage image{0, 0, false, data};
  static const Bytes kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data.size() >= 8 && Bytes(data.begin(), data.begin() + 8) == kPngSignature) {
    image.png = true;
    image.size = static_cast<int>(U32BigEndian(data, 16));
    EXPECT_EQ(U32BigEndian(data, 20), static_cast<std::uint32_t>(image.size)) << "square";
    // 8 bits per channel, colour type 6 (red, green, blue, alpha): 32 bits per pixel.
    image.bitsPerPixel = data.at(24) == 8 && data.at(25) == 6 ? 32 : 0;
  } else {
    EXPECT_EQ(U32(data, 0), 40u) << "BITMAPINFOHEADER";
    image.size = static_cast<int>(U32(data, 4));
    EXPECT_EQ(U32(data, 8), 2 * U32(data, 4)) << "colour and mask rows, stacked";
    image.bitsPerPixel = static_cast<int>(U16(data, 14));
    EXPECT_EQ(U32(data, 16), 0u) << "BI_RGB, uncompressed";
  }
  return image;
}

constexpr std::uint32_t kRtIcon = 3;
constexpr std::uint32_t kRtGroupIcon = 14;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kRtManifest = 24;

}  // namespace

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::uint32_t U16(const Bytes& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8;
}
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}

std::vector<IconImage> ReadIcon(const Bytes& ico) {
  std::vector<IconImage> images;
  EXPECT_EQ(U16(ico, 0), 0u) << "reserved";
  EXPECT_EQ(U16(ico, 2), 1u) << "type: 1 is an icon";
  const std::uint32_t count = U16(ico, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * std::size_t{i};
    const int width = ico.at(entry) == 0 ? 256 : ico.at(entry);
    const int height = ico.at(entry + 1) == 0 ? 256 : ico.at(entry + 1);
    const std::uint32_t entryBits = U16(ico, entry + 6);
    const std::uint32_t length = U32(ico, entry + 8);
    const std::uint32_t offset = U32(ico, entry + 12);
    const IconImage image = ReadImage(Bytes(ico.begin() + offset, ico.begin() + offset + length));
    EXPECT_EQ(width, image.size);
    EXPECT_EQ(height, image.size);
    EXPECT_EQ(entryBits, static_cast<std::uint32_t>(image.bitsPerPixel));
    images.push_back(image);
  }
  return images;
}

void ExpectMainIconImages(const std::vector<IconImage>& images) {
  std::vector<int> sizes;
  for (const IconImage& image : images) {
    sizes.push_back(image.size);
    EXPECT_EQ(image.bitsPerPixel, 32) << image.size << " x " << image.size;
    EXPECT_EQ(image.png, image.size == 256) << image.size << " x " << image.size;
  }
  EXPECT_EQ(sizes, (std::vector<int>{256, 128, 64, 48, 32, 16}));
}

void ExpectProgramResources(const std::vector<Resource>& resources,
                            const std::filesystem::path& resourcesDir) {
  std::vector<Resource> icons;
  std::vector<Resource> groups;
  std::vector<Resource> manifests;
  for (const Resource& r : resources) {
    EXPECT_NE(r.type, kRtVersion) << "no version block";
    if (r.type == kRtIcon) icons.push_back(r);
    if (r.type == kRtGroupIcon) groups.push_back(r);
    if (r.type == kRtManifest) manifests.push_back(r);
  }

  ASSERT_EQ(manifests.size(), 1u);
  EXPECT_EQ(manifests[0].id, 1u) << "CREATEPROCESS_MANIFEST_RESOURCE_ID";
  EXPECT_EQ(manifests[0].data, ReadFile(resourcesDir / "fourbars.manifest"));

  // The group lists each image by the id of its RT_ICON resource, which holds the image as the
  // .ico file has it.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "MAINICON");
  const Bytes& group = groups[0].data;
  const std::vector<IconImage> fileImages = ReadIcon(ReadFile(resourcesDir / "MAINICON.ico"));
  ASSERT_EQ(U16(group, 4), fileImages.size());
  ASSERT_EQ(icons.size(), fileImages.size());
  std::vector<IconImage> images;
  for (std::size_t i = 0; i < fileImages.size(); ++i) {
    const std::size_t entry = 6 + 14 * i;
    const std::uint32_t id = U16(group, entry + 12);
    bool found = false;
    for (const Resource& icon : icons) {
      if (icon.id != id) continue;
      found = true;
      const IconImage image = ReadImage(icon.data);
      const int width = group.at(entry) == 0 ? 256 : group.at(entry);
      EXPECT_EQ(width, image.size) << "RT_ICON " << id;
      EXPECT_EQ(U16(group, entry + 6), static_cast<std::uint32_t>(image.bitsPerPixel))
          << "RT_ICON " << id;
      EXPECT_EQ(image.data, fileImages[i].data) << image.size << " x " << image.size;
      images.push_back(image);
    }
    EXPECT_TRUE(found) << "no RT_ICON " << id;
  }
  ExpectMainIconImages(images);
}

}  // namespace testing_support
