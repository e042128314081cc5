#include "exfat/DeepExfatGeometry.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "carve/FileTypeDetection.h"
#include "carve/SignatureTable.h"
#include "engine/FileCategory.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// The largest cluster exFAT allows.
constexpr uint64_t kMaxClusterBytes = 32ull << 20;
// Offsets looked at more closely (their files read) per cluster size.
constexpr size_t kCandidatesChecked = 64;
// Differences gathered per cluster size; a larger sample is cut.
constexpr size_t kMaxDifferences = size_t{1} << 22;

struct Sample {
  std::vector<uint32_t> folders;  // first clusters, distinct
  uint64_t folderBytes = 0;       // the greatest common divisor of the folders' sizes
  std::vector<uint64_t> starts;   // sectors whose first slot begins a set, ascending
  std::vector<DeepExfatSet> files;
};

struct Candidate {
  uint64_t heapOffset = 0;  // from the area's base
  uint32_t sectorsPerCluster = 0;
  size_t folderVotes = 0;
  size_t fileVotes = 0;
  size_t Score() const { return folderVotes + fileVotes; }
};

// Between offsets that as many sets confirm, the earlier one: a folder's
// entries begin at its first cluster, so an offset further on pairs each
// folder with a later sector of its own entries.
bool Better(const Candidate& a, const Candidate& b) {
  if (a.Score() != b.Score()) return a.Score() > b.Score();
  if (a.fileVotes != b.fileVotes) return a.fileVotes > b.fileVotes;
  if (a.sectorsPerCluster != b.sectorsPerCluster) return a.sectorsPerCluster > b.sectorsPerCluster;
  return a.heapOffset < b.heapOffset;
}

Sample TakeSample(const DeepExfatSetFile& sets) {
  Sample sample;
  DeepExfatSet set;
  for (uint32_t i = 0; i < sets.Count(); ++i) {
    if (sets.Read(i, set) != kSuccess) break;
    if (set.slot == 0 && sample.starts.size() < kExfatGeometryStarts) sample.starts.push_back(set.sector);
    if (set.firstCluster < 2) continue;
    if (set.IsDirectory()) {
      if (set.dataLength == 0 || sample.folders.size() >= kExfatGeometryFolders) continue;
      sample.folders.push_back(set.firstCluster);
      sample.folderBytes = std::gcd(sample.folderBytes, set.dataLength);
    } else if (set.dataLength > 0 && sample.files.size() < kExfatGeometryFiles &&
               FindSignatureRow(ExtensionOf(set.name)) != nullptr) {
      sample.files.push_back(set);
    }
  }
  std::sort(sample.starts.begin(), sample.starts.end());
  sample.starts.erase(std::unique(sample.starts.begin(), sample.starts.end()), sample.starts.end());
  std::sort(sample.folders.begin(), sample.folders.end());
  sample.folders.erase(std::unique(sample.folders.begin(), sample.folders.end()), sample.folders.end());
  return sample;
}

// The heap offsets that folders name with `perCluster`, each with the number
// of folders whose first cluster then begins with a found set; best first.
std::vector<Candidate> FolderCandidates(const Sample& sample, const DeepExfatArea& area, uint32_t perCluster) {
  std::vector<uint64_t> offsets;
  for (const uint32_t cluster : sample.folders) {
    const uint64_t into = uint64_t{cluster - 2} * perCluster;
    for (const uint64_t start : sample.starts) {
      if (offsets.size() >= kMaxDifferences) break;
      // Cluster 2 lies past the boot sector and inside the area.
      if (start < area.base + into + 1) continue;
      offsets.push_back(start - area.base - into);
    }
  }
  std::sort(offsets.begin(), offsets.end());
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < offsets.size();) {
    size_t j = i;
    while (j < offsets.size() && offsets[j] == offsets[i]) ++j;
    Candidate candidate;
    candidate.heapOffset = offsets[i];
    candidate.sectorsPerCluster = perCluster;
    candidate.folderVotes = j - i;
    candidates.push_back(candidate);
    i = j;
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.folderVotes > b.folderVotes; });
  if (candidates.size() > kCandidatesChecked) candidates.resize(kCandidatesChecked);
  return candidates;
}

// Files whose first cluster begins with their type's bytes in `candidate`.
size_t FileVotes(const Sample& sample, const DeepExfatArea& area, const Candidate& candidate) {
  std::vector<uint8_t> sector(area.sectorSize);
  size_t votes = 0;
  for (const DeepExfatSet& file : sample.files) {
    const uint64_t first = area.base + candidate.heapOffset + uint64_t{file.firstCluster - 2} * candidate.sectorsPerCluster;
    if (first >= area.end) continue;
    uint32_t got = 0;
    if (area.source->ReadSectors(sector.data(), 1, first, area.sectorSize, got) != kSuccess || got != 1) continue;
    votes += MatchesExtension(sector.data(), sector.size(), ExtensionOf(file.name), area.source, area.sectorSize, first)
                 ? 1
                 : 0;
  }
  return votes;
}

}  // namespace

bool WorkOutExfatGeometry(const DeepExfatSetFile& sets, const DeepExfatArea& area, ExfatGeometry& geometry) {
  if (area.source == nullptr || area.sectorSize == 0 || area.end <= area.base) return false;
  const Sample sample = TakeSample(sets);
  if (sample.folders.empty() || sample.folderBytes % area.sectorSize != 0) return false;
  Candidate best;
  // Every power of two that divides the folders' sizes may be the cluster.
  for (uint64_t bytes = area.sectorSize; bytes <= kMaxClusterBytes && sample.folderBytes % bytes == 0; bytes *= 2) {
    const auto perCluster = static_cast<uint32_t>(bytes / area.sectorSize);
    for (Candidate& candidate : FolderCandidates(sample, area, perCluster)) {
      if (area.base + candidate.heapOffset >= area.end || candidate.heapOffset > UINT32_MAX) continue;
      candidate.fileVotes = FileVotes(sample, area, candidate);
      if (best.sectorsPerCluster == 0 || Better(candidate, best)) best = candidate;
    }
  }
  // One folder alone fits any start it is paired with.
  if (best.sectorsPerCluster == 0 || best.Score() < 2) return false;
  geometry = ExfatGeometry{};
  geometry.bytesPerSector = area.sectorSize;
  geometry.sectorsPerCluster = best.sectorsPerCluster;
  geometry.volumeLength = area.end - area.base;
  geometry.clusterHeapOffset = static_cast<uint32_t>(best.heapOffset);
  const uint64_t clusters = (geometry.volumeLength - best.heapOffset) / best.sectorsPerCluster;
  geometry.clusterCount = static_cast<uint32_t>(std::min<uint64_t>(clusters, 0x0FFFFFEF));
  geometry.rootCluster = 0;
  return true;
}

}  // namespace pictorix
