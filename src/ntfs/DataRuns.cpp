#include "ntfs/DataRuns.h"

#include "platform/Status.h"

namespace pictorix::ntfs {

bool DecodeRuns(const uint8_t* pairs, size_t size, std::vector<DataRun>& runs) {
  if (pairs == nullptr) return false;
  size_t position = 0;
  while (position < size) {
    const uint8_t header = pairs[position];
    if (header == 0) return true;
    const size_t lengthBytes = header & 0x0F;
    const size_t offsetBytes = header >> 4;
    if (lengthBytes == 0 || lengthBytes > 7 || offsetBytes > 7) return false;
    if (size - position - 1 < lengthBytes + offsetBytes) return false;
    const uint8_t* field = pairs + position + 1;
    uint64_t length = 0;
    for (size_t i = 0; i < lengthBytes; ++i) length |= uint64_t{field[i]} << (8 * i);
    if (length == 0) return false;
    DataRun run;
    run.length = length;
    if (offsetBytes == 0) {
      run.sparse = true;
    } else {
      uint64_t delta = 0;
      for (size_t i = 0; i < offsetBytes; ++i) delta |= uint64_t{field[lengthBytes + i]} << (8 * i);
      // Sign-extend from the top bit of the last byte.
      if ((field[lengthBytes + offsetBytes - 1] & 0x80) != 0) delta |= ~uint64_t{0} << (8 * offsetBytes);
      run.delta = static_cast<int64_t>(delta);
    }
    runs.push_back(run);
    position += 1 + lengthBytes + offsetBytes;
  }
  // Ran out of bytes without the 0 header that ends a list.
  return false;
}

int PlaceRuns(const std::vector<DataRun>& runs, uint64_t totalClusters, std::vector<ClusterRun>& placed) {
  int64_t cluster = 0;
  for (const DataRun& run : runs) {
    ClusterRun out;
    out.length = run.length;
    if (!run.sparse) {
      // Deltas are at most 7 bytes wide, so the running sum stays far from
      // overflow as long as every cluster it reaches is checked.
      cluster += run.delta;
      if (cluster < 0 || static_cast<uint64_t>(cluster) >= totalClusters ||
          run.length > totalClusters - static_cast<uint64_t>(cluster)) {
        return kErrorInvalidData;
      }
      out.lcn = cluster;
    } else if (run.length > totalClusters) {
      return kErrorInvalidData;  // no file is longer than its volume
    }
    placed.push_back(out);
  }
  return kSuccess;
}

}  // namespace pictorix::ntfs
