/*
 * Sets a found file's intact flag by checking its content against the extension in its name.
 * Resident data are checked as they are. Non-resident data are checked through the first sector of
 * their first run. The carving engine's content check decides whether the bytes fit, and any case
 * that cannot be judged counts as intact.
 */
#include "ntfs/ContentCheck.h"

#include <vector>

#include "carve/FileTypeDetection.h"
#include "engine/FileCategory.h"
#include "platform/Status.h"

namespace pictorix::ntfs {

int CheckFoundContent(const NtfsVolume& volume, const std::string& name, const FileData& data, uint64_t entrySector) {
  const std::string extension = ExtensionOf(name);
  SectorSource* source = volume.Source();
  const uint32_t sectorSize = volume.SourceSectorSize();
  if (!data.found) return 1;
  if (data.resident) {
    if (data.residentBytes.empty()) return 0;
    if (extension.empty()) return 1;
    return MatchesExtension(data.residentBytes.data(), data.residentBytes.size(), extension, source, sectorSize,
                            entrySector)
               ? 1
               : 0;
  }
  // The first run's delta counts from cluster 0, so it is that run's absolute cluster; no
  // extension, no runs, a sparse start or a non-positive cluster leaves nothing to compare.
  if (extension.empty() || data.runs.empty() || data.runs.front().sparse || data.runs.front().delta <= 0) return 1;
  const uint64_t cluster = static_cast<uint64_t>(data.runs.front().delta);
  if (cluster >= volume.TotalClusters()) return 1;
  std::vector<uint8_t> sector(sectorSize);
  if (volume.ReadBytes(cluster * volume.BytesPerCluster(), sector.data(), sector.size()) != kSuccess) return 1;
  return MatchesExtension(sector.data(), sector.size(), extension, source, sectorSize, volume.ClusterToSector(cluster))
             ? 1
             : 0;
}

}  // namespace pictorix::ntfs
