// The Windows resources: the icon file, the manifest, and the resource script compiled with the
// mingw-w64 resource compiler, read back from the compiled .res file.

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/resources/ProgramResources.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::Resource;
using testing_support::U16;
using testing_support::U32;

const std::filesystem::path kResources = FOURBARS_RESOURCES_DIR;

TEST(Icon, HoldsExactlySixImagesOf32BitsTheLargestPngCompressed) {
  testing_support::ExpectMainIconImages(
      testing_support::ReadIcon(ReadFile(kResources / "MAINICON.ico")));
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

// A compiled .res file: a header for each resource, the data after it.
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

  testing_support::ExpectProgramResources(ReadRes(ReadFile(out / "fourbars.res")), kResources);
}

}  // namespace
