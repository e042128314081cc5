// The deep exFAT engine on its own, fed every sector of an image made of the
// input the way the deep scan's sweep feeds it (in 64 KiB reads, so that
// sets cross the end of a read), then finished, continued from its saved
// sets and finished again, listed folder by folder and asked to recover
// what it found: a geometry worked out from hostile entry sets must never
// lead a read or a write astray.
#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/ScanHistory.h"
#include "exfat/CProfessionalExfatRecovery.h"
#include "platform/FileSystem.h"

using namespace pictorix;

namespace {

constexpr size_t kSector = 512;
constexpr size_t kRead = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kSector) return 0;
  const std::string& work = fuzz::WorkFolder();
  const std::string image = fuzz::WriteInput("exfat-deep.img", data, size);
  const std::string logs = ScanHistory::Instance().GetJobFolder();
  const std::string out = work + "/exfat-deep-out";
  RemoveTree(logs);
  RemoveTree(out);
  CreateDirectories(logs);
  CreateDirectories(out);

  {
    CProfessionalExfatRecovery engine;
    if (engine.OpenImage(image, 1001) != 0 || engine.BeginLog("") != 0) return 0;
    const size_t whole = size / kSector * kSector;
    for (size_t read = 0; read < whole; read += kRead) {
      const size_t end = std::min(whole, read + kRead);
      for (size_t at = read; at < end; at += kSector) {
        if (CProfessionalExfatRecovery::MayHoldEntrySet(data + at, kSector)) {
          engine.TakeSector(data + at, end - at, at / kSector);
        }
      }
      (void)engine.Checkpoint();
    }
    engine.FinishScan();
    fuzz::ExerciseFindings(engine, out);
  }
  // Continued: the saved sets are read back and the tree is made again.
  const std::string log = ScanHistory::FindLogByPrefix(logs, "Pro_Exfat_");
  if (log.empty()) return 0;
  CProfessionalExfatRecovery again;
  if (again.OpenImage(image, 1001) != 0 || again.BeginLog(log) != 0) return 0;
  again.FinishScan();
  fuzz::ExerciseFindings(again, out);
  return 0;
}
