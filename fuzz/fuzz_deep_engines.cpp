// The deep FAT and deep NTFS engines on their own, fed every sector of an
// image made of the input the way the deep scan's sweep feeds them (FILE
// records to the NTFS engine, directory sectors to the FAT engine), then
// finished, listed folder by folder and asked to recover what they found:
// geometry guessed from hostile directories and run lists read from hostile
// records must never lead a read or a write astray.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "disk/FatDirectorySector.h"
#include "engine/ScanHistory.h"
#include "fat/CProfessionalFatRecovery.h"
#include "ntfs/CProfessionalNtfsRecovery.h"
#include "platform/FileSystem.h"

using namespace pictorix;

namespace {

constexpr size_t kSector = 512;
constexpr size_t kRecordBytes = 1024;

// Lists every folder below `parent` (depth-first, bounded) and recovers a
// few of the files into the work folder.
void Walk(IFileRecoveryParse& engine, const FoundFileRecord* parent, int level, const std::string& out, int& budget) {
  RecordList children;
  if (engine.ListChildren(parent, level, children) != 0) return;
  for (const FoundFileRecord& record : children) {
    if (--budget < 0) return;
    std::string path;
    engine.GetFullPath(record, path);
    if (record.isDirectory != 0) {
      if (level < 8) Walk(engine, &record, level + 1, out, budget);
    } else if (budget % 4 == 0) {
      engine.Recover(record, out + "/" + std::to_string(record.recordNumber), 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kSector) return 0;
  const std::string& work = fuzz::WorkFolder();
  const std::string image = fuzz::WriteInput("engines.img", data, size);
  const std::string logs = work + "/engine-logs";
  const std::string out = work + "/engine-out";
  RemoveTree(logs);
  RemoveTree(out);
  CreateDirectories(logs);
  CreateDirectories(out);

  CProfessionalFatRecovery fat;
  CProfessionalNtfsRecovery ntfs;
  if (fat.OpenImage(image, 1001) != 0 || ntfs.OpenImage(image, 1001) != 0) return 0;
  if (fat.BeginLog(logs + "/fat") != 0 || ntfs.BeginLog(logs + "/ntfs") != 0) return 0;
  fat.ReadStartBootSector();
  const size_t sectors = size / kSector;
  for (size_t n = 0; n < sectors; ++n) {
    const uint8_t* sector = data + n * kSector;
    const size_t left = size - n * kSector;
    if (CProfessionalNtfsRecovery::IsFileRecord(sector, std::min(left, kRecordBytes))) {
      ntfs.ProcessCandidate(sector, left, n);
    } else if (IsDirectoryStartSector(sector, kSector)) {
      fat.TakeDirectoryStart(sector, n);
    } else if (IsDirectorySector(sector, kSector)) {
      fat.TakeDirectorySector(sector, n);
    }
  }
  fat.FinishScan();
  ntfs.FinishScan();
  int budget = 64;
  Walk(fat, nullptr, 0, out, budget);
  budget = 64;
  Walk(ntfs, nullptr, 0, out, budget);
  return 0;
}
