#pragma once
// Shared helpers of the deep FAT engine tests: a sweep that hands an
// image's sectors to the engine in ascending order, routed by the directory
// tests exactly as the deep scan routes them, and the per-image manifests of
// tests/fixtures/make-deepfat-images.sh.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fat/CProfessionalFatRecovery.h"

namespace pictorix::test {

struct SweepCounts {
  uint64_t starts = 0;   // sectors handed to TakeDirectoryStart
  uint64_t sectors = 0;  // sectors handed to TakeDirectorySector
};

// Hands the sectors of an image file from `firstSector` on (in the engine's
// sector size) to the engine: directory starts to TakeDirectoryStart, other
// directory sectors to TakeDirectorySector.
SweepCounts SweepImage(CProfessionalFatRecovery& engine, const std::string& imagePath, uint64_t firstSector = 0,
                       uint64_t sectorCount = UINT64_MAX);

// Open, BeginLog, ReadStartBootSector, the sweep and FinishScan; failures
// are reported through gtest.
SweepCounts DeepScanImage(CProfessionalFatRecovery& engine, const std::string& imagePath, char16_t driveLetter = 0);

struct DeepManifest {
  uint32_t sectorsPerCluster = 0;
  uint64_t firstDataSector = 0;
  std::map<std::string, uint32_t> folders;  // top-level folder as listed -> first cluster
  struct Line {
    std::string kind;  // exact, listed
    std::string path;
    std::string source;
  };
  std::vector<Line> lines;
};
// The manifest <name>.tsv of image <name>.img.
DeepManifest ReadDeepManifest(const std::string& name);

}  // namespace pictorix::test
