#include "ntfs/ContentCheck.h"

#include "carve/FileTypeDetection.h"

namespace pictorix::ntfs {

bool ContentFitsExtension(const uint8_t* bytes, size_t length, std::string_view extension, SectorSource* source,
                          uint32_t sectorSize, uint64_t startSector) {
  return MatchesExtension(bytes, length, extension, source, sectorSize, startSector);
}

}  // namespace pictorix::ntfs
