// Every length rule of the signature table on its own, over a target made of
// the input: the rules trust that the type test matched, so here they meet
// headers that no test would have let through. The input's first byte picks
// the sector size (512 or 4096) and the sector at which the file starts, so
// that the rules also read across the end of the target from inside it.
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "carve/CarveState.h"
#include "carve/SignatureTable.h"
#include "disk/SectorSource.h"

using namespace pictorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t sectorSize = (data[0] & 1) != 0 ? 4096 : 512;
  const uint64_t startSector = (data[0] >> 1) & 3;
  SectorSource source;
  source.OpenMemory(std::vector<uint8_t>(data + 1, data + size));
  const uint64_t start = startSector * sectorSize;
  if (start >= size - 1) return 0;
  const uint8_t* sector = data + 1 + start;
  const size_t length = std::min<size_t>(size - 1 - start, sectorSize);

  static CarveBufferLease lease;
  CarveState& state = SharedCarveState();
  std::set<LengthRule> done;
  for (const SignatureRow& row : SignatureRows()) {
    if (row.lengthRule == nullptr || !done.insert(row.lengthRule).second) continue;
    state.sectorSize = sectorSize;
    state.startSector = startSector;
    state.currentSector = startSector;
    state.reader = &source;
    state.doneSectors = startSector;
    state.totalSectors = source.TotalSectors() * 512 / sectorSize;
    state.callbackResult = 0;
    row.lengthRule(state, sector, length);
  }
  state.reader = nullptr;
  return 0;
}
