#pragma once
// Helpers of the deep NTFS engine tests: a sweep that hands the FILE-record
// candidates of a source to the engine in ascending order, exactly as the
// deep scan does (64 KiB reads, the FILE test on every sector, a record at
// the end of a read read again whole), and the extra lines of the deep
// fixtures' manifests (tests/fixtures/make-deepntfs-images.sh).
#include <cstdint>
#include <map>
#include <string>

#include "disk/SectorSource.h"
#include "ntfs/CProfessionalNtfsRecovery.h"

namespace pictorix::test {

// Hands every candidate sector from `firstSector` on (`sectorCount`
// sectors, to the end of the source by default) to ProcessCandidate;
// returns how many there were.
uint64_t SweepCandidates(CProfessionalNtfsRecovery& engine, SectorSource& source, uint64_t firstSector = 0,
                         uint64_t sectorCount = UINT64_MAX);

// OpenImage, BeginLog, the whole sweep and FinishScan, checked through gtest.
void DeepScanImage(CProfessionalNtfsRecovery& engine, const std::string& imagePath);

struct LiveData {
  uint64_t size = 0;
  std::string sha256;
};
// The "livedata" lines of a deep fixture manifest, by path.
std::map<std::string, LiveData> ReadLiveData(const std::string& manifestPath);

}  // namespace pictorix::test
