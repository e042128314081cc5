// The deep FAT and deep NTFS engines on their own, fed every sector of an
// image made of the input the way the deep scan's sweep feeds them (FILE
// records to the NTFS engine, directory sectors to the FAT engine), then
// finished, listed folder by folder and asked to recover what they found:
// geometry guessed from hostile directories and run lists read from hostile
// records must never lead a read or a write astray.
#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/ScanHistory.h"
#include "fat/CProfessionalFatRecovery.h"
#include "fat/format/FatDirectorySector.h"
#include "ntfs/CProfessionalNtfsRecovery.h"
#include "platform/FileSystem.h"

using namespace pictorix;

namespace {

constexpr size_t kSector = 512;
constexpr size_t kRecordBytes = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kSector) return 0;
  const std::string& work = fuzz::WorkFolder();
  const std::string image = fuzz::WriteInput("engines.img", data, size);
  // New logs of each run go to the job folder, emptied first.
  const std::string logs = ScanHistory::Instance().GetJobFolder();
  const std::string out = work + "/engine-out";
  RemoveTree(logs);
  RemoveTree(out);
  CreateDirectories(logs);
  CreateDirectories(out);

  CProfessionalFatRecovery fat;
  CProfessionalNtfsRecovery ntfs;
  if (fat.OpenImage(image, 1001) != 0 || ntfs.OpenImage(image, 1001) != 0) return 0;
  if (fat.BeginLog("") != 0 || ntfs.BeginLog("") != 0) return 0;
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
  fuzz::ExerciseFindings(fat, out);
  fuzz::ExerciseFindings(ntfs, out);
  return 0;
}
