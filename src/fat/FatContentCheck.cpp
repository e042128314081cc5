#include "fat/FatContentCheck.h"

#include "carve/CarveState.h"
#include "carve/FileTypeDetection.h"

namespace pictorix {

bool FirstSectorMatchesExtension(const uint8_t* sector, size_t length, const std::string& extension,
                                 SectorSource* source, uint32_t sectorSize, uint64_t sectorNumber) {
  // A state of its own: the check must not disturb (or be disturbed by) a
  // carving run that shares the process-wide state.
  CarveState state;
  return MatchesExtension(state, sector, length, extension, source, sectorSize, sectorNumber);
}

}  // namespace pictorix
