#pragma once
// Run lists of non-resident attributes: decoding the mapping pairs into runs
// (length, LCN delta) and turning a chain of deltas into absolute clusters,
// checked against the volume.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictorix::ntfs {

// One decoded run, as stored: a length in clusters and the signed distance
// from the previous run's first cluster. A sparse run (no offset field)
// has no clusters: it reads as zeros.
struct DataRun {
  uint64_t length = 0;
  int64_t delta = 0;
  bool sparse = false;
};

// Appends the runs of the mapping-pairs bytes `pairs` (at most `size`
// bytes). Decoding stops at a 0 header, at a length or offset field wider
// than 7 bytes, at a run of length 0, or where a run would reach past
// `size`; it returns false when it stopped at damage rather than at the 0
// header.
[[nodiscard]] bool DecodeRuns(const uint8_t* pairs, size_t size, std::vector<DataRun>& runs);

// A run placed on the volume: `lcn` is its first cluster, or -1 when sparse.
struct ClusterRun {
  uint64_t length = 0;
  int64_t lcn = -1;
  bool IsSparse() const { return lcn < 0; }
};

// Sums the deltas of a run chain into clusters. Runs that lie wholly inside
// the volume's `totalClusters` are appended; at the first run that does not
// (a negative cluster, or one past the end), kErrorInvalidData is returned
// and the runs before it stay.
int PlaceRuns(const std::vector<DataRun>& runs, uint64_t totalClusters, std::vector<ClusterRun>& placed);

}  // namespace pictorix::ntfs
