/*
 * Feeds a FAT image to the deep engine and reads the per-image manifests. SweepImage reads the
 * file in 64 KiB chunks, looks at each whole sector in ascending order, and hands it to
 * TakeDirectoryStart if IsDirectoryStartSector accepts it, or else to TakeDirectorySector if
 * IsDirectorySector accepts it, counting both kinds. DeepScanImage wraps one sweep in the call
 * order the engine needs: OpenImage, BeginLog and ReadStartBootSector before it, FinishScan after
 * it. ReadDeepManifest turns the tab-separated fixture next to an image into a DeepManifest.
 */
#include "fat/DeepFatTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fat/format/FatDirectorySector.h"
#include "platform/PlatformFile.h"
#include "support/TestSupport.h"

namespace pictorix::test {

// Sector numbers are absolute in the engine's sector size, so a sweep that starts at `firstSector`
// still reports the true disk sector.
SweepCounts SweepImage(CProfessionalFatRecovery& engine, const std::string& imagePath, uint64_t firstSector,
                       uint64_t sectorCount) {
  SweepCounts counts;
  PlatformFile file;
  EXPECT_EQ(file.Open(imagePath, FileMode::kReadOnly), 0) << imagePath;
  const size_t sectorSize = engine.SectorSize();
  std::vector<uint8_t> chunk(65536);
  uint64_t offset = firstSector * sectorSize;
  // UINT64_MAX means no limit; the loop then stops only on a failed or short read.
  const uint64_t end = sectorCount == UINT64_MAX ? UINT64_MAX : (firstSector + sectorCount) * sectorSize;
  while (offset < end) {
    size_t got = 0;
    // Stopping also on a read shorter than one sector ends the sweep at a partial tail sector.
    if (file.ReadAt(offset, chunk.data(), chunk.size(), got) != 0 || got < sectorSize) break;
    // This clamp keeps a limited sweep from handing over sectors past `sectorCount`.
    got = static_cast<size_t>(std::min<uint64_t>(got, end - offset));
    for (size_t at = 0; at + sectorSize <= got; at += sectorSize) {
      const uint8_t* sector = chunk.data() + at;
      // Byte offset over sector size gives the sector number; with 512-byte sectors, chunk offset
      // 65536 plus 512 gives sector 129.
      const uint64_t number = (offset + at) / sectorSize;
      // The start test comes first, so a sector that passes both tests is taken as a directory
      // start.
      if (IsDirectoryStartSector(sector, sectorSize)) {
        EXPECT_EQ(engine.TakeDirectoryStart(sector, sectorSize, number), 0) << number;
        ++counts.starts;
      } else if (IsDirectorySector(sector, sectorSize)) {
        EXPECT_EQ(engine.TakeDirectorySector(sector, sectorSize, number), 0) << number;
        ++counts.sectors;
      }
    }
    // Only whole sectors are consumed. A partial sector at the end of a chunk is read again at the
    // start of the next one.
    offset += got - got % sectorSize;
  }
  return counts;
}

SweepCounts DeepScanImage(CProfessionalFatRecovery& engine, const std::string& imagePath, char16_t driveLetter) {
  // A failure in any step is only reported, so the sweep and FinishScan still run.
  EXPECT_EQ(engine.OpenImage(imagePath, driveLetter), 0) << imagePath;
  EXPECT_EQ(engine.BeginLog(""), 0);
  EXPECT_EQ(engine.ReadStartBootSector(), 0);
  const SweepCounts counts = SweepImage(engine, imagePath);
  EXPECT_EQ(engine.FinishScan(), 0);
  return counts;
}

// Each line holds up to three tab-separated fields. "geometry" sets sectors per cluster and the
// first data sector, and "folder" maps a name to its first cluster. Any other non-empty kind is
// kept in order, and blank lines are skipped. A missing file gives an empty manifest. A
// non-numeric field makes std::stoul or std::stoull throw.
DeepManifest ReadDeepManifest(const std::string& name) {
  DeepManifest manifest;
  std::ifstream in(FixturePath(name + ".tsv"));
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    std::string kind, first, second;
    std::getline(fields, kind, '\t');
    std::getline(fields, first, '\t');
    std::getline(fields, second, '\t');
    if (kind == "geometry") {
      manifest.sectorsPerCluster = static_cast<uint32_t>(std::stoul(first));
      manifest.firstDataSector = std::stoull(second);
    } else if (kind == "folder") {
      manifest.folders[first] = static_cast<uint32_t>(std::stoul(second));
    } else if (!kind.empty()) {
      manifest.lines.push_back({kind, first, second});
    }
  }
  return manifest;
}

}  // namespace pictorix::test
