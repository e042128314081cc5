/*
 * Test helpers that drive the deep NTFS engine. SweepCandidates reads a source in 64 KiB blocks,
 * runs the FILE test on every sector and hands each hit to ProcessCandidate in ascending sector
 * order. DeepScanImage wraps that sweep in OpenImage, BeginLog and FinishScan, in that order.
 * ReadLiveData collects a fixture manifest's livedata lines by path.
 */
#include "ntfs/DeepNtfsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ntfs/NtfsTestSupport.h"
#include "platform/Status.h"

namespace pictorix::test {

uint64_t SweepCandidates(CProfessionalNtfsRecovery& engine, SectorSource& source, uint64_t firstSector,
                         uint64_t sectorCount) {
  const uint32_t sectorSize = source.NativeSectorSize();
  // Records are 1024 bytes on 512-byte sectors (two sectors each) and one sector otherwise, for
  // example 4096 bytes on 4096-byte sectors.
  const size_t recordSize = sectorSize <= 512 ? size_t{2} * sectorSize : sectorSize;
  const uint64_t total = source.TotalSectors();
  firstSector = std::min(firstSector, total);
  // The count is compared with the sectors left instead of being added, so the UINT64_MAX default
  // cannot overflow firstSector + sectorCount.
  const uint64_t end = sectorCount >= total - firstSector ? total : firstSector + sectorCount;
  std::vector<uint8_t> buffer(65536);
  std::vector<uint8_t> whole(8192);
  uint64_t candidates = 0;
  for (uint64_t at = firstSector; at < end;) {
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(buffer.size() / sectorSize, end - at));
    uint32_t got = 0;
    source.ReadSectors(buffer.data(), count, at, sectorSize, got);
    const size_t bytes = size_t{got} * sectorSize;
    for (uint32_t position = 0; position < got; ++position) {
      const uint8_t* sector = buffer.data() + size_t{position} * sectorSize;
      const size_t left = bytes - size_t{position} * sectorSize;
      // Only the bytes left in the block are offered. IsFileRecord accepts a lone first stride, so
      // a record cut by the block's end is still recognised.
      if (!CProfessionalNtfsRecovery::IsFileRecord(sector, std::min(left, recordSize))) continue;
      ++candidates;
      const uint8_t* record = sector;
      size_t recordBytes = left;
      // A cut record is read again from its own first sector into the 8 KiB buffer. With 512-byte
      // sectors, the last sector of a block holds only 512 of a record's 1024 bytes.
      if (left < recordSize) {
        uint32_t read = 0;
        source.ReadSectors(whole.data(), static_cast<uint32_t>(whole.size() / sectorSize), at + position, sectorSize,
                           read);
        record = whole.data();
        recordBytes = size_t{read} * sectorSize;
      }
      // Near the end of the source the reread can fall short; such a candidate is counted but not
      // processed.
      if (recordBytes >= recordSize) engine.ProcessCandidate(record, recordBytes, at + position);
    }
    // A read that yields nothing still advances by the requested count, otherwise the loop would
    // never end.
    at += got == 0 ? count : got;
  }
  return candidates;
}

void DeepScanImage(CProfessionalNtfsRecovery& engine, const std::string& imagePath) {
  ASSERT_EQ(engine.OpenImage(imagePath, u'D'), 0);
  ASSERT_EQ(engine.BeginLog(""), 0);
  SectorSource source;
  ASSERT_EQ(source.OpenImageFile(imagePath), 0);
  EXPECT_GT(SweepCandidates(engine, source), 0u);
  ASSERT_EQ(engine.FinishScan(), 0);
}

std::map<std::string, LiveData> ReadLiveData(const std::string& manifestPath) {
  std::map<std::string, LiveData> live;
  for (const std::vector<std::string>& fields : ReadManifestFields(manifestPath)) {
    // Lines with fewer than four fields or another tag are skipped. A repeated path keeps its last
    // line, and a non-numeric size makes std::stoull throw.
    if (fields.size() >= 4 && fields[0] == "livedata") live[fields[1]] = LiveData{std::stoull(fields[2]), fields[3]};
  }
  return live;
}

}  // namespace pictorix::test
