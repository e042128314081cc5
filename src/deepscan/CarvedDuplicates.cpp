#include "deepscan/CarvedDuplicates.h"

#include <algorithm>

#include "engine/FileCategory.h"

namespace pictorix {
namespace {

uint32_t HashExtension(const std::string& extension) {
  uint32_t hash = 2166136261u;
  for (char c : extension) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash;
}

}  // namespace

void CarvedDuplicates::Add(uint64_t firstSector, const std::string& name) {
  std::string extension = ExtensionOf(name);
  if (extension == "thm") extension = "jpg";  // camera thumbnails are JPEG files
  starts_.emplace_back(firstSector, HashExtension(extension));
  sorted_ = false;
}

bool CarvedDuplicates::IsDuplicate(const FoundFileRecord& carved) {
  if (!sorted_) {
    std::sort(starts_.begin(), starts_.end());
    sorted_ = true;
  }
  const uint64_t start = carved.entrySector;  // packed field: copied before use
  const std::pair<uint64_t, uint32_t> key{start, HashExtension(ExtensionOf(RecordName(carved)))};
  return std::binary_search(starts_.begin(), starts_.end(), key);
}

bool FatFirstDataSector(const FoundFileRecord& record, uint32_t bytesPerSector, uint64_t& sector) {
  if (record.isDirectory != 0 || bytesPerSector == 0 || record.clusterSize <= 0) return false;
  const uint64_t sectorsPerCluster = static_cast<uint64_t>(record.clusterSize) / bytesPerSector;
  const uint64_t dataArea = record.partitionStart + record.firstDataSector;
  if (record.entryKey == 0) {
    if (dataArea < 32) return false;
    sector = dataArea - 32;
    return true;
  }
  if (record.entryKey < 2 || sectorsPerCluster == 0) return false;
  sector = dataArea + (static_cast<uint64_t>(record.entryKey) - 2) * sectorsPerCluster;
  return true;
}

}  // namespace pictorix
