// The resources linked into the Windows executable, as wrestool reads them back from it: the
// same as the resource script compiles to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/resources/ProgramResources.h"

namespace {

using testing_support::Resource;

// A type or a name: an ordinal when it is all digits, a string otherwise.
void ReadIdentifier(const std::string& text, std::uint32_t& ordinal, std::string& name) {
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    ordinal = static_cast<std::uint32_t>(std::stoul(text));
  } else {
    name = text;
  }
}

// The resources extract-resources.sh wrote, one file each, named TYPE-NAME.
std::vector<Resource> ReadExtracted(const std::filesystem::path& directory) {
  std::vector<Resource> resources;
  for (const auto& file : std::filesystem::directory_iterator(directory)) {
    const std::string fileName = file.path().filename().string();
    const auto dash = fileName.find('-');
    EXPECT_NE(dash, std::string::npos) << fileName;
    if (dash == std::string::npos) continue;
    Resource resource;
    ReadIdentifier(fileName.substr(0, dash), resource.type, resource.typeName);
    ReadIdentifier(fileName.substr(dash + 1), resource.id, resource.name);
    resource.data = testing_support::ReadFile(file.path());
    resources.push_back(resource);
  }
  return resources;
}

TEST(Executable, HoldsTheIconGroupMainiconAndManifestOneOfTheResourceScript) {
  testing_support::ExpectProgramResources(ReadExtracted(EXTRACTED_DIR), FOURBARS_RESOURCES_DIR);
}

}  // namespace
