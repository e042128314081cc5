// One MFT record from the input: fix-up, header, the attribute walk, file
// names, resident values, attribute lists and run lists with their placement.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "ntfs/DataRuns.h"
#include "ntfs/FileAttributes.h"
#include "ntfs/MftRecord.h"

using namespace pictorix;
using namespace pictorix::ntfs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Records are 1 KiB or 4 KiB; other sizes exercise the bounds.
  std::vector<uint8_t> record(data, data + size);
  ApplyFixup(record.data(), record.size());
  RecordHeader header;
  if (!ReadRecordHeader(record.data(), record.size(), header)) return 0;
  const size_t bound = std::min<size_t>(record.size(), header.bytesInUse);
  AttributeWalker walker(record.data(), bound, header.firstAttribute);
  AttributeView attribute;
  int budget = 64;
  while (walker.Next(attribute) && --budget > 0) {
    FileNameInfo name;
    ReadFileName(attribute, name);
    const uint8_t* value = nullptr;
    uint32_t length = 0;
    if (attribute.ResidentValue(value, length)) {
      std::vector<AttributeListEntry> entries;
      ParseAttributeList(value, length, entries);
    }
    const uint8_t* pairs = nullptr;
    size_t pairBytes = 0;
    if (attribute.RunListBytes(pairs, pairBytes)) {
      std::vector<DataRun> runs;
      if (DecodeRuns(pairs, pairBytes, runs)) {
        std::vector<ClusterRun> placed;
        PlaceRuns(runs, uint64_t{1} << 40, placed);
      }
    }
  }
  return 0;
}
