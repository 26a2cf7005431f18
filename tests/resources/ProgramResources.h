#pragma once

// The program's Windows resources as a test reads them back: the icon file, and the resources
// compiled from the resource script, wherever they were read from (a .res file, an executable).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<unsigned char>;

Bytes ReadFile(const std::filesystem::path& path);

std::uint32_t U16(const Bytes& b, std::size_t at);
std::uint32_t U32(const Bytes& b, std::size_t at);

struct IconImage {
  int size;  // width and height, from the image's own header
  int bitsPerPixel;
  bool png;
  Bytes data;
};

// The images of an .ico file. Each directory entry must agree with its image's own header.
std::vector<IconImage> ReadIcon(const Bytes& ico);

// The program's icon: exactly six images of 32 bits per pixel, 256 to 16 pixels square, the
// largest PNG-compressed.
void ExpectMainIconImages(const std::vector<IconImage>& images);

// One resource: type and name are ordinals, or strings when non-empty.
struct Resource {
  std::uint32_t type = 0;
  std::string typeName;
  std::uint32_t id = 0;
  std::string name;
  Bytes data;
};

// The resources the resource script in `resourcesDir` makes: the icon group MAINICON with the
// images of MAINICON.ico, manifest 1 with the text of fourbars.manifest, and no version block.
void ExpectProgramResources(const std::vector<Resource>& resources,
                            const std::filesystem::path& resourcesDir);

}  // namespace testing_support
