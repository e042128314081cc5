/*
 * Helpers shared by the FAT tests: a global environment that points XDG_DATA_HOME at a temporary
 * folder for the whole run, a reader for the tab-separated fixture manifest, and a fixture copier.
 * Two image helpers find a short entry by name and rewrite a long-name piece in place. They step
 * through a raw image at 32-byte entry boundaries and do not parse the volume.
 */
#include "fat/FatTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/LittleEndian.h"
#include "support/FatEntryBuilder.h"
#include "support/TestSupport.h"

namespace pictorix::test {
namespace {

// Scan logs and preview files of the tests go to a private data folder,
// never to the user's.
class DataHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The folder lives until TearDown and is removed when it is reset there.
    folder_ = std::make_unique<TempDir>();
    ::setenv("XDG_DATA_HOME", folder_->Path().c_str(), 1);
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<TempDir> folder_;
};

// Registered during static initialization, so it applies before any test; Google Test takes
// ownership of the environment object.
[[maybe_unused]] auto* const kDataHome = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

}  // namespace

std::vector<ManifestLine> ReadFatManifest() {
  std::vector<ManifestLine> lines;
  std::ifstream in(FixturePath("fat-manifest.tsv"));
  std::string text;
  // Each line is split on tabs into kind, path and source; missing fields stay empty, and lines
  // with an empty kind are dropped.
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    ManifestLine line;
    std::getline(fields, line.kind, '\t');
    std::getline(fields, line.path, '\t');
    std::getline(fields, line.source, '\t');
    if (!line.kind.empty()) lines.push_back(line);
  }
  return lines;
}

std::string CopyFixture(const std::string& name, const std::string& folder) {
  const std::string target = folder + "/" + name;
  std::filesystem::copy_file(FixturePath(name), target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

long FindShortEntry(const std::vector<uint8_t>& image, const std::string& shortName, size_t from) {
  // The start is rounded down to an entry boundary, so 70 begins at 64. The name is compared at
  // the start of each slot, and -1 means no match.
  for (size_t offset = from - from % 32; offset + 32 <= image.size(); offset += 32) {
    if (std::equal(shortName.begin(), shortName.end(), image.begin() + static_cast<long>(offset),
                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; })) {
      return static_cast<long>(offset);
    }
  }
  return -1;
}

bool ReplaceLongNamePiece(std::vector<uint8_t>& image, const std::u16string& start, const std::u16string& units) {
  const auto& kOffsets = kFatLongNameUnitOffsets;
  for (size_t offset = 0; offset + 32 <= image.size(); offset += 32) {
    uint8_t* entry = image.data() + offset;
    // Attribute 0x0F marks a long-name piece. Only the first piece whose leading units match start
    // is rewritten.
    if (entry[11] != 0x0F) continue;
    bool same = true;
    for (size_t i = 0; i < start.size() && i < 13 && same; ++i) same = ReadLe16(entry + kOffsets[i]) == start[i];
    if (!same) continue;
    for (size_t i = 0; i < 13; ++i) {
      // The units are followed by one 0 terminator and then 0xFFFF padding; for example "ab"
      // becomes a, b, 0 and then ten 0xFFFF.
      const char16_t unit = i < units.size() ? units[i] : i == units.size() ? u'\0' : u'\xFFFF';
      WriteLe16(entry + kOffsets[i], unit);
    }
    return true;
  }
  return false;
}

}  // namespace pictorix::test
