// A quick NTFS scan, listing, paths and previews of an image made of the input.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "ntfs/CFastNtfsRecovery.h"

using namespace pictorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WorkFolder();
  const std::string image = fuzz::WriteInput("ntfs.img", data, size);
  CFastNtfsRecovery engine;
  if (engine.OpenImage(image, u'N') != 0) return 0;
  if (engine.Scan("") != 0) return 0;
  engine.LoadVolumeBitmap();
  uint64_t start = 0, length = 0;
  for (int i = 0; i < 64; ++i) {
    engine.NextFreeRange(start, length);
    if (length == 0) break;
    start += length;
  }
  RecordList found;
  engine.SearchByExtensions("*.jpg|*.txt|*.bin", found);
  int budget = 50;
  for (const FoundFileRecord& record : found) {
    if (--budget < 0) break;
    std::string path;
    engine.GetFullPath(record, path);
    uint8_t buffer[2048];
    uint32_t bytes = sizeof buffer;
    std::string preview;
    engine.ExtractForPreview(record, preview, buffer, bytes, nullptr, nullptr);
  }
  return 0;
}
