// A quick FAT scan, listing, paths and a preview of an image made of the input.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "engine/ScanHistory.h"
#include "fat/CFastFatRecovery.h"

using namespace pictorix;

namespace {

int CountLevels(CFastFatRecovery& engine, const FoundFileRecord* folder, int level, int budget) {
  RecordList children;
  engine.ListChildren(folder, level, children);
  for (const FoundFileRecord& child : children) {
    if (--budget <= 0) return budget;
    std::string path;
    engine.GetFullPath(child, path);
    if (child.isDirectory != 0) {
      budget = CountLevels(engine, &child, level + 1, budget);
    } else {
      uint8_t buffer[4096];
      uint32_t bytes = sizeof buffer;
      std::string preview;
      engine.ExtractForPreview(child, preview, buffer, bytes, nullptr, nullptr);
    }
  }
  return budget;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string image = fuzz::WriteInput("fat.img", data, size);
  CFastFatRecovery engine;
  if (engine.OpenImage(image, u'F') != 0) return 0;
  if (engine.Scan("") != 0) return 0;
  engine.LoadVolumeBitmap();
  uint64_t start = 0, length = 0;
  for (int i = 0; i < 64 && engine.NextFreeRange(start, length) == 0 && length != 0; ++i) start += length;
  CountLevels(engine, nullptr, 0, 200);
  RecordList found;
  engine.SearchByExtensions("*.jpg|*.txt|*.bin", found);
  int count = 0;
  engine.CountFiles(nullptr, 0, count);
  return 0;
}
