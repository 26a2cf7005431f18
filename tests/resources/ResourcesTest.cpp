// The Windows resources: the icon file, the manifest, and the resource script compiled with the
// mingw-w64 resource compiler, read back from the compiled .res file.

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const std::filesystem::path kResources = FOURBARS_RESOURCES_DIR;

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::uint32_t U16(const Bytes& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8;
}
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}
std::uint32_t U32BigEndian(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}

struct IconImage {
  int size;  // width and height, from the image's own header
  int bitsPerPixel;
  bool png;
  Bytes data;
};

// The images of an .ico file. Each directory entry must agree with its image's own header.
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
    const Bytes data(ico.begin() + offset, ico.begin() + offset + length);
    IconImage image{0, 0, false, data};
    static const Bytes kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (Bytes(data.begin(), data.begin() + 8) == kPngSignature) {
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
    EXPECT_EQ(width, image.size);
    EXPECT_EQ(height, image.size);
    EXPECT_EQ(entryBits, static_cast<std::uint32_t>(image.bitsPerPixel));
    images.push_back(image);
  }
  return images;
}

TEST(Icon, HoldsExactlySixImagesOf32BitsTheLargestPngCompressed) {
  const std::vector<IconImage> images = ReadIcon(ReadFile(kResources / "MAINICON.ico"));
  std::vector<int> sizes;
  for (const IconImage& image : images) {
    sizes.push_back(image.size);
    EXPECT_EQ(image.bitsPerPixel, 32) << image.size << " x " << image.size;
    EXPECT_EQ(image.png, image.size == 256) << image.size << " x " << image.size;
  }
  EXPECT_EQ(sizes, (std::vector<int>{256, 128, 64, 48, 32, 16}));
}

struct Element {
  std::string ns;  // namespace URI
  std::map<std::string, std::string> attributes;
  std::string text;
};

// Every element of a well-formed XML file under its path from the root ("a/b/c"), in order.
std::multimap<std::string, Element> ReadXml(const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
  QXmlStreamReader xml(&file);
  std::multimap<std::string, Element> elements;
  std::vector<std::multimap<std::string, Element>::iterator> open;
  std::string at;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (!at.empty()) at += '/';
      at += xml.name().toString().toStdString();
      Element element;
      element.ns = xml.namespaceUri().toString().toStdString();
      for (const QXmlStreamAttribute& a : xml.attributes()) {
        element.attributes[a.qualifiedName().toString().toStdString()] =
            a.value().toString().toStdString();
      }
      open.push_back(elements.emplace(at, element));
    } else if (xml.isCharacters() && !open.empty()) {
      open.back()->second.text += xml.text().toString().toStdString();
    } else if (xml.isEndElement()) {
      open.pop_back();
      const auto slash = at.rfind('/');
      at.erase(slash == std::string::npos ? 0 : slash);
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line "
                               << xml.lineNumber();
  return elements;
}

TEST(Manifest, IsWellFormedAndDeclaresIdentityCommonControlsAsInvokerAndSupportedSystems) {
  using Attributes = std::map<std::string, std::string>;
  const auto xml = ReadXml(kResources / "fourbars.manifest");
  auto only = [&xml](const std::string& path) {
    EXPECT_EQ(xml.count(path), 1u) << path;
    return xml.count(path) == 0 ? Element{} : xml.find(path)->second;
  };

  EXPECT_EQ(only("assembly").ns, "urn:schemas-microsoft-com:asm.v1");
  EXPECT_EQ(only("assembly").attributes, (Attributes{{"manifestVersion", "1.0"}}));
  EXPECT_EQ(only("assembly/trustInfo").ns, "urn:schemas-microsoft-com:asm.v3");
  EXPECT_EQ(only("assembly/compatibility").ns, "urn:schemas-microsoft-com:compatibility.v1");
  EXPECT_EQ(only("assembly/assemblyIdentity").attributes,
            (Attributes{{"version", "1.0.0.0"},
                        {"processorArchitecture", "*"},
                        {"name", "CompanyName.ProductName.YourApp"},
                        {"type", "win32"}}));
  EXPECT_EQ(only("assembly/description").text, "Your application description here.");
  EXPECT_EQ(only("assembly/dependency/dependentAssembly/assemblyIdentity").attributes,
            (Attributes{{"type", "win32"},
                        {"name", "Microsoft.Windows.Common-Controls"},
                        {"version", "6.0.0.0"},
                        {"processorArchitecture", "*"},
                        {"publicKeyToken", "6595b64144ccf1df"},
                        {"language", "*"}}));
  EXPECT_EQ(
      only("assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel").attributes,
      (Attributes{{"level", "asInvoker"}, {"uiAccess", "false"}}));

  std::set<std::string> systems;
  const auto [first, last] = xml.equal_range("assembly/compatibility/application/supportedOS");
  for (auto it = first; it != last; ++it) systems.insert(it->second.attributes.at("Id"));
  EXPECT_EQ(systems, (std::set<std::string>{
                         "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
                         "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
                         "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
                         "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
                         "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10
                     }));

  std::set<std::string> paths;
  for (const auto& [path, element] : xml) paths.insert(path);
  EXPECT_EQ(paths, (std::set<std::string>{
                       "assembly",
                       "assembly/assemblyIdentity",
                       "assembly/description",
                       "assembly/dependency",
                       "assembly/dependency/dependentAssembly",
                       "assembly/dependency/dependentAssembly/assemblyIdentity",
                       "assembly/trustInfo",
                       "assembly/trustInfo/security",
                       "assembly/trustInfo/security/requestedPrivileges",
                       "assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel",
                       "assembly/compatibility",
                       "assembly/compatibility/application",
                       "assembly/compatibility/application/supportedOS",
                   }))
      << "nothing else, in particular no DPI-awareness setting";
}

// One resource of a compiled .res file: type and name are ordinals, or strings when non-empty.
struct Resource {
  std::uint32_t type = 0;
  std::string typeName;
  std::uint32_t id = 0;
  std::string name;
  Bytes data;
};

std::size_t ReadIdentifier(const Bytes& res, std::size_t at, std::uint32_t& ordinal,
                           std::string& name) {
  if (U16(res, at) == 0xFFFF) {
    ordinal = U16(res, at + 2);
    return at + 4;
  }
  for (; U16(res, at) != 0; at += 2) name += static_cast<char>(U16(res, at));
  return at + 2;
}

std::vector<Resource> ReadRes(const Bytes& res) {
  std::vector<Resource> resources;
  std::size_t at = 0;
  while (at + 8 <= res.size()) {
    const std::uint32_t dataSize = U32(res, at);
    const std::uint32_t headerSize = U32(res, at + 4);
    Resource resource;
    const std::size_t afterType = ReadIdentifier(res, at + 8, resource.type, resource.typeName);
    ReadIdentifier(res, afterType, resource.id, resource.name);
    const std::size_t data = at + headerSize;
    resource.data.assign(res.begin() + data, res.begin() + data + dataSize);
    if (dataSize > 0) resources.push_back(resource);  // the first entry is an empty marker
    at = (data + dataSize + 3) & ~std::size_t{3};
  }
  EXPECT_EQ(at, res.size()) << "the resources fill the file";
  return resources;
}

constexpr std::uint32_t kRtIcon = 3;
constexpr std::uint32_t kRtGroupIcon = 14;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kRtManifest = 24;

TEST(ResourceScript, CompilesWithWindresToTheIconGroupMainiconAndManifestOne) {
  const std::string windres = WINDRES;
  if (windres.empty()) {
    GTEST_SKIP() << "x86_64-w64-mingw32-windres (Debian package binutils-mingw-w64-x86-64) or "
                    "the C preprocessor cpp was not found when configuring";
  }
  const std::filesystem::path out = OUTPUT_DIR;
  for (const char* format : {"res", "coff"}) {
    const std::filesystem::path output = out / (std::string("fourbars.") + format);
    std::filesystem::remove(output);
    const std::string command = "cd '" + kResources.string() + "' && '" + windres +
                                "' --preprocessor='" + CPP + "' -O " + format +
                                " -i fourbars.rc -o '" + output.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(std::filesystem::exists(output)) << output;
  }
  const Bytes coff = ReadFile(out / "fourbars.coff");
  EXPECT_EQ(U16(coff, 0), 0x8664u) << "an x86-64 COFF object, ready to link";

  std::vector<Resource> icons;
  std::vector<Resource> groups;
  std::vector<Resource> manifests;
  for (const Resource& r : ReadRes(ReadFile(out / "fourbars.res"))) {
    EXPECT_NE(r.type, kRtVersion) << "no version block";
    if (r.type == kRtIcon) icons.push_back(r);
    if (r.type == kRtGroupIcon) groups.push_back(r);
    if (r.type == kRtManifest) manifests.push_back(r);
  }

  ASSERT_EQ(manifests.size(), 1u);
  EXPECT_EQ(manifests[0].id, 1u) << "CREATEPROCESS_MANIFEST_RESOURCE_ID";
  EXPECT_EQ(manifests[0].data, ReadFile(kResources / "fourbars.manifest"));

  // The group lists each image by the id of its RT_ICON resource, which holds the image as the
  // .ico file has it.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].name, "MAINICON");
  const Bytes& group = groups[0].data;
  const std::vector<IconImage> images = ReadIcon(ReadFile(kResources / "MAINICON.ico"));
  ASSERT_EQ(U16(group, 4), images.size());
  ASSERT_EQ(icons.size(), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::size_t entry = 6 + 14 * i;
    const int width = group.at(entry) == 0 ? 256 : group.at(entry);
    EXPECT_EQ(width, images[i].size);
    EXPECT_EQ(U16(group, entry + 6), 32u);
    const std::uint32_t id = U16(group, entry + 12);
    bool found = false;
    for (const Resource& icon : icons) {
      if (icon.id != id) continue;
      found = true;
      EXPECT_EQ(icon.data, images[i].data) << images[i].size << " x " << images[i].size;
    }
    EXPECT_TRUE(found) << "no RT_ICON " << id;
  }
}

}  // namespace
