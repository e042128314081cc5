// Type detection, the extension check and the metadata test over a sector
// and the sectors after it (the input is the whole target).
#include <cstdint>
#include <vector>

#include "carve/CarveState.h"
#include "carve/FileTypeDetection.h"
#include "carve/MetadataSector.h"
#include "disk/SectorSource.h"

using namespace pictorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SectorSource source;
  source.OpenMemory(std::vector<uint8_t>(data, data + size));
  const size_t sector = size < 512 ? size : 512;
  DetectFileType(data, sector);
  IsMetadataSector(data, sector);
  static const char* const kExtensions[] = {"doc", "xls", "ppt", "docx", "ts", "jpg", "ico", "zip", "xyz"};
  for (const char* extension : kExtensions) MatchesExtension(data, sector, extension, &source, 512, 0);
  return 0;
}
