// Opening a scan log whose three files come from the input, then every query.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/FileSystem.h"
#include "engine/ContentHash.h"
#include "engine/ScanLogCheck.h"
#include "engine/ScanLogStore.h"

using namespace pictorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is split in three: records | relations | folder names.
  const size_t a = size / 3, b = 2 * size / 3;
  fuzz::WriteInput("log", data, a);
  fuzz::WriteInput("log_Relation", data + a, b - a);
  fuzz::WriteInput("log_DirInfo", data + b, size - b);
  // Half the inputs come with a check file that matches their bytes, so that
  // what the checksums let through (record and relation ranges) is tried too.
  const std::string log = fuzz::WorkFolder() + "/log";
  RemoveFile(ScanLogCheckPath(log));
  if (size > 0 && (data[0] & 1) != 0) {
    ScanLogCheck check;
    check.recordBytes = a / kRecordSize * kRecordSize;
    check.recordHash = ContentHash(kContentHashStart, data, check.recordBytes);
    check.relationBytes = b - a;
    check.relationHash = ContentHash(kContentHashStart, data + a, b - a);
    check.dirInfoBytes = size - b;
    check.dirInfoHash = ContentHash(kContentHashStart, data + b, size - b);
    WriteScanLogCheck(log, check);
  }
  VerifyScanLog(log);
  ScanLogStore store;
  if (store.Open(fuzz::WorkFolder(), "log") != 0) return 0;
  int budget = 64;
  for (const auto& [key, list] : store.Relations()) {
    if (--budget < 0) break;
    RecordList records;
    (void)store.ListChildren(key, records);  // hostile logs may fail: only crashes count
    int count = 0;
    (void)store.CountFiles(key, count);
    for (const FoundFileRecord& record : records) {
      std::string path;
      (void)store.GetFullPath(record, path);
    }
  }
  RecordList found;
  store.SearchByExtensions("*.jpg|*.png", found);
  return 0;
}
