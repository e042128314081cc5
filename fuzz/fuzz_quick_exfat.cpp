// The exFAT boot region and entry sets: the input is read as an entry set in
// both forms, then written as an image whose boot region checksum is made
// right (so the walk, not the checksum, meets the damage) and scanned,
// listed, previewed and swept for free space.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "disk/ExfatBootRegion.h"
#include "exfat/CFastExfatRecovery.h"
#include "exfat/ExfatEntrySet.h"

using namespace pictorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint16_t> noUpcase;
  ExfatEntrySet set;
  ParseExfatEntrySet(data, size, false, noUpcase, set);
  ParseExfatEntrySet(data, size, true, noUpcase, set);

  std::vector<uint8_t> bytes(data, data + size);
  ExfatGeometry geometry;
  if (ParseExfatBootSector(bytes.data(), bytes.size(), geometry) &&
      bytes.size() >= size_t{geometry.bytesPerSector} * kExfatBootRegionSectors) {
    const uint32_t checksum = ExfatBootChecksum(bytes.data(), geometry.bytesPerSector);
    uint8_t* stored = bytes.data() + size_t{geometry.bytesPerSector} * kExfatChecksummedSectors;
    for (uint32_t offset = 0; offset + 4 <= geometry.bytesPerSector; offset += 4) {
      for (int i = 0; i < 4; ++i) stored[offset + i] = static_cast<uint8_t>(checksum >> (8 * i));
    }
  }
  const std::string image = fuzz::WriteInput("exfat.img", bytes.data(), bytes.size());
  CFastExfatRecovery engine;
  if (engine.OpenImage(image, u'X') != 0) return 0;
  if (engine.Scan("") != 0) return 0;
  if (engine.LoadVolumeBitmap() == 0) {
    uint64_t start = 0;
    for (uint64_t length = 0, rounds = 0; rounds < 4096; ++rounds, start += length) {
      engine.NextFreeRange(start, length);
      if (length == 0) break;
    }
  }
  fuzz::ExerciseFindings(engine);
  return 0;
}
