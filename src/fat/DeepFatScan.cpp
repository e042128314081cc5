// DeepFatScan: the sweep side. Geometries from the boot sector and from
// pairs of directory starts, the run context that keeps the sectors of one
// directory cluster together, long-name tails, leftover sectors, and the
// finish that places whatever is still open.
#include "fat/DeepFatScan.h"

#include <algorithm>
#include <cstring>

#include "disk/FileSystemDetection.h"
#include "fat/DeepFatEntryFields.h"
#include "fat/FatVolumeLayout.h"
#include "fat/format/FatDirectoryEntry.h"
#include "fat/format/FatDirectorySector.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// Bytes read at the start of the target for the boot sector.
constexpr uint32_t kBootBytes = 4096;
// A long name has at most 20 pieces; a longer "tail" is no long name.
constexpr size_t kMaxTailBytes = 20 * kFatDirEntrySize;

// The boot sector's layout in the target's sector size; false when its
// sectors cannot be expressed in it.
bool ScaleLayout(const FatVolumeLayout& layout, uint32_t sectorSize, DeepFatGeometry& geometry) {
  const uint32_t own = layout.bytesPerSector;
  uint64_t perCluster = layout.sectorsPerCluster;
  uint64_t firstData = layout.firstDataSector;
  uint64_t rootRegion = layout.rootDirSectors;
  if (own >= sectorSize) {
    if (own % sectorSize != 0) return false;
    const uint32_t ratio = own / sectorSize;
    perCluster *= ratio;
    firstData *= ratio;
    rootRegion *= ratio;
  } else {
    if (sectorSize % own != 0) return false;
    const uint32_t ratio = sectorSize / own;
    if (perCluster % ratio != 0 || firstData % ratio != 0) return false;
    perCluster /= ratio;
    firstData /= ratio;
    rootRegion = (rootRegion + ratio - 1) / ratio;
  }
  if (perCluster == 0 || perCluster > UINT32_MAX || rootRegion > firstData) return false;
  geometry.sectorsPerCluster = static_cast<uint32_t>(perCluster);
  geometry.firstDataSector = firstData;
  geometry.rootRegionSectors = static_cast<uint32_t>(rootRegion);
  geometry.fat32 = layout.IsFat32();
  geometry.fromBootSector = true;
  return true;
}

}  // namespace

DeepFatScan::DeepFatScan(const DeepFatTarget& target, ScanLogStore& store, std::string scratchPrefix)
    : target_(target), store_(store), scratchPrefix_(std::move(scratchPrefix)) {}

int DeepFatScan::Read(uint64_t sector, uint32_t count, std::vector<uint8_t>& buffer, uint32_t& got) {
  got = 0;
  if (target_.source == nullptr || count == 0 || sector < target_.base || sector >= target_.end) {
    return kErrorInvalidParameter;
  }
  count = static_cast<uint32_t>(std::min<uint64_t>(count, target_.end - sector));
  buffer.assign(size_t{count} * target_.sectorSize, 0);
  int status = target_.source->ReadSectors(buffer.data(), count, sector, target_.sectorSize, got);
  buffer.resize(size_t{got} * target_.sectorSize);
  if (got == 0) return status != kSuccess ? status : kErrorReadFault;
  return kSuccess;
}

int DeepFatScan::OpenScratch(DeepFatSpillFile& file, const char* suffix, size_t recordSize) {
  if (file.IsOpen()) return kSuccess;
  return file.Open(scratchPrefix_ + suffix, recordSize);
}

// ---------------------------------------------------------------- geometries

int DeepFatScan::ReadBootSector() {
  if (bootGeometry_ >= 0) return kSuccess;
  const uint32_t count = std::max<uint32_t>(1, kBootBytes / target_.sectorSize);
  std::vector<uint8_t> boot;
  uint32_t got = 0;
  int status = Read(target_.base, count, boot, got);
  if (status != kSuccess) return status;
  if (!IsFatBootSector(boot.data(), boot.size())) return kSuccess;
  FatVolumeLayout layout;
  if (ParseFatBootSector(boot.data(), boot.size(), layout) != kSuccess) return kSuccess;
  DeepFatGeometry geometry;
  geometry.base = target_.base;
  if (!ScaleLayout(layout, target_.sectorSize, geometry) || geometry.DataStart() >= target_.end) return kSuccess;
  // Read before the sweep, so the boot sector's geometry is the first one.
  if (geometries_.size() >= kMaxGeometries) return kSuccess;
  geometries_.push_back(geometry);
  bootGeometry_ = static_cast<int>(geometries_.size() - 1);
  bootRootCluster_ = layout.IsFat32() ? layout.rootCluster : 0;
  rootId_ = bootRootCluster_;
  kinds_.clear();
  levels_.clear();
  return kSuccess;
}

int DeepFatScan::FindGeometryPlacing(uint32_t cluster, uint64_t sector) const {
  for (size_t i = 0; i < geometries_.size(); ++i) {
    if (geometries_[i].PlacesCluster(cluster, sector)) return static_cast<int>(i);
  }
  return -1;
}

int DeepFatScan::AddGeometry(const DeepFatGeometry& geometry) {
  for (size_t i = 0; i < geometries_.size(); ++i) {
    if (geometries_[i].SameLayout(geometry)) return static_cast<int>(i);
  }
  if (geometries_.size() >= kMaxGeometries || geometry.DataStart() >= target_.end) return -1;
  geometries_.push_back(geometry);
  const int index = static_cast<int>(geometries_.size() - 1);
  // Files and folders read before this geometry existed may lie in it.
  PlacePending(index);
  return index;
}

int DeepFatScan::DeriveGeometry(const DeepFatDirectoryStart& start) {
  for (const DeepFatDirectoryStart& earlier : starts_) {
    DeepFatGeometry geometry;
    if (GeometryFromDirectoryStarts(earlier, start, target_.base, geometry)) return AddGeometry(geometry);
  }
  return -1;
}

void DeepFatScan::RememberStart(const DeepFatDirectoryStart& start) {
  starts_.push_back(start);
  if (starts_.size() > kMaxDirectoryStarts) starts_.pop_front();
}

int DeepFatScan::ChooseGeometryFor(uint64_t sector) const {
  if (geometries_.empty()) return -1;
  if (geometries_.size() == 1) return 0;
  // The nearest data region at or below the sector; a boot-sector geometry
  // is passed over, since it describes the volume as it is now rather than
  // the one the lost directories came from.
  int best = -1;
  for (size_t i = 0; i < geometries_.size(); ++i) {
    if (static_cast<int>(i) == bootGeometry_) continue;
    const uint64_t start = geometries_[i].DataStart();
    if (start <= sector && (best < 0 || start > geometries_[static_cast<size_t>(best)].DataStart())) {
      best = static_cast<int>(i);
    }
  }
  return best >= 0 ? best : 0;
}

// ------------------------------------------------------------------- sweep

int DeepFatScan::TakeDirectoryStart(const uint8_t* sector, uint64_t number) {
  const size_t length = target_.sectorSize;
  if (sector == nullptr || !IsDirectoryStartSector(sector, length)) return kErrorInvalidParameter;
  if (number < target_.base || number >= target_.end) return kErrorInvalidParameter;
  const uint32_t cluster = FatEntryCluster(sector);
  // A "." that names no data cluster is directory data of unknown place.
  if (cluster < 2) return TakeDirectorySector(sector, number);

  const DeepFatDirectoryStart start{cluster, number};
  const uint32_t parent = FatEntryCluster(sector + kFatDirEntrySize);
  int geometry = -1;
  const bool placed = ChooseStartGeometry(cluster, number, parent, geometry);
  if (!placed) {
    const int derived = DeriveGeometry(start);
    if (derived >= 0) geometry = derived;
  }
  StartContext(run_, geometry, cluster, number, sector, number);
  if (!placed) RememberStart(start);
  return kSuccess;
}

bool DeepFatScan::ChooseStartGeometry(uint32_t cluster, uint64_t sector, uint32_t parent, int& geometry) {
  // Geometries of two volumes can place one cluster at the same sector by
  // chance: the one in which the ".." entry names a folder start whose "."
  // names that parent is the directory's own.
  geometry = -1;
  for (size_t i = 0; i < geometries_.size(); ++i) {
    if (!geometries_[i].PlacesCluster(cluster, sector)) continue;
    if (geometry < 0) geometry = static_cast<int>(i);
    if (IsRoot(static_cast<int>(i), parent) || StartNamesCluster(static_cast<int>(i), parent)) {
      geometry = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool DeepFatScan::StartNamesCluster(int geometry, uint32_t cluster) {
  const uint64_t sector = geometries_[static_cast<size_t>(geometry)].ClusterSector(cluster);
  uint32_t got = 0;
  if (sector >= target_.end || Read(sector, 1, probe_, got) != kSuccess) return false;
  if (IsDotPairAt(probe_.data(), probe_.size(), 0)) return FatEntryCluster(probe_.data()) == cluster;
  // A root that its subfolders name by its cluster.
  return BeginsWithVolumeLabel(probe_.data(), probe_.size());
}

int DeepFatScan::TakeDirectorySector(const uint8_t* sector, uint64_t number) {
  if (sector == nullptr || number < target_.base || number >= target_.end) return kErrorInvalidParameter;
  if (JoinWithTail(sector, number)) {
    if (run_.valid && number == run_.last + 1) run_.last = number;
    return kSuccess;
  }
  if (InContext(run_, number)) {
    ParseInContext(run_, sector, number);
    return kSuccess;
  }
  // The fixed root region that a FAT12/16 boot sector describes.
  if (bootGeometry_ >= 0) {
    const DeepFatGeometry& boot = geometries_[static_cast<size_t>(bootGeometry_)];
    if (!boot.fat32 && boot.RootRegionHolds(number)) {
      StartContext(run_, bootGeometry_, 0, boot.ClusterSector(0), sector, number);
      return kSuccess;
    }
  }
  for (size_t i = 0; i < geometries_.size(); ++i) {
    uint32_t cluster = 0;
    if (geometries_[i].ClusterStartingAt(number, cluster)) {
      StartContext(run_, static_cast<int>(i), cluster, number, sector, number);
      return kSuccess;
    }
  }
  KeepLeftover(sector, number);
  return kSuccess;
}

bool DeepFatScan::InContext(const Context& context, uint64_t sector) const {
  if (!context.valid || sector <= context.last) return false;
  // Directory data that runs on without a gap belongs to the same directory
  // (a directory's clusters are mostly allocated one after the other).
  if (sector == context.last + 1) return true;
  if (context.geometry < 0) return false;
  const uint32_t perCluster = geometries_[static_cast<size_t>(context.geometry)].sectorsPerCluster;
  return sector - context.first < perCluster;
}

void DeepFatScan::ParseInContext(Context& context, const uint8_t* sector, uint64_t number) {
  Buffer buffer;
  buffer.bytes = sector;
  buffer.length = target_.sectorSize;
  buffer.cluster = context.cluster;
  buffer.position = context.first;
  buffer.geometry = context.geometry;
  buffer.dataSector = number;
  buffer.tailSector = number;
  // The buffer may have shown which directory the cluster belongs to (or
  // that it is a root): the following sectors of the cluster are read as
  // that directory.
  context.cluster = ParseWithTails(buffer);
  context.last = number;
}

void DeepFatScan::StartContext(Context& context, int geometry, uint32_t cluster, uint64_t first, const uint8_t* sector,
                               uint64_t number) {
  context.valid = true;
  context.geometry = geometry;
  context.cluster = cluster;
  context.first = first;
  context.last = number;
  ParseInContext(context, sector, number);
}

// ------------------------------------------------------------ long names

bool DeepFatScan::SameCluster(int geometry, uint64_t a, uint64_t b) const {
  if (geometry < 0) return false;
  const DeepFatGeometry& g = geometries_[static_cast<size_t>(geometry)];
  uint32_t first = 0;
  uint32_t second = 0;
  if (g.ClusterHolding(a, first) && g.ClusterHolding(b, second)) return first == second;
  return g.RootRegionHolds(a) && g.RootRegionHolds(b);
}

bool DeepFatScan::TailContinuesWith(const Tail& tail, const uint8_t* entry, uint64_t number) const {
  if (number <= tail.sector || entry[0] == 0) return false;
  // A file's entries are deleted together: a live name goes on in live
  // entries, a deleted one in deleted entries.
  const bool tailLive = tail.lastOrder != kFatDeletedMark;
  const FatDirEntryView view(entry);
  const bool entryLive = !view.IsDeleted();
  if (tailLive != entryLive) return false;
  if (view.IsLongName()) {
    if (view.LongNameChecksum() != tail.checksum) return false;
    // Live pieces count down to 1: the next piece carries the next lower order.
    return !tailLive || ((entry[0] & 0x40) == 0 && (entry[0] & 0x3F) + 1 == (tail.lastOrder & 0x3F));
  }
  if (tailLive) return (tail.lastOrder & 0x3F) == 1 && FatShortNameChecksum(entry) == tail.checksum;
  // A deleted short entry no longer matches the checksum: it must follow
  // the tail closely.
  return number == tail.sector + 1 || SameCluster(tail.geometry, tail.sector, number);
}

bool DeepFatScan::JoinWithTail(const uint8_t* sector, uint64_t number) {
  // The newest tail first: the sector that continues a name is most often
  // the one right after it.
  for (auto it = tails_.rbegin(); it != tails_.rend(); ++it) {
    if (!TailContinuesWith(*it, sector, number)) continue;
    Tail tail = std::move(*it);
    tails_.erase(std::next(it).base());
    int geometry = tail.geometry;
    if (geometry < 0) geometry = FindGeometryPlacing(tail.cluster, tail.position);
    std::vector<uint8_t> joined(tail.bytes);
    joined.insert(joined.end(), sector, sector + target_.sectorSize);
    Buffer buffer;
    buffer.bytes = joined.data();
    buffer.length = joined.size();
    buffer.cluster = tail.cluster;
    buffer.position = tail.position;
    buffer.geometry = geometry;
    buffer.dataSector = number;
    buffer.dataOffset = tail.bytes.size();
    buffer.tailSector = tail.sector;
    ParseWithTails(buffer);
    return true;
  }
  return false;
}

void DeepFatScan::KeepTail(Tail tail) {
  if (tail.bytes.empty() || tail.bytes.size() > kMaxTailBytes) return;
  tails_.push_back(std::move(tail));
  if (tails_.size() > kMaxTails) tails_.pop_front();
}

// --------------------------------------------------------------- leftovers

void DeepFatScan::KeepLeftover(const uint8_t* sector, uint64_t number) {
  const uint64_t limit = kMaxLeftoverBytes / target_.sectorSize;
  Leftover leftover;
  leftover.sector = number;
  if (leftovers_.size() < limit && OpenScratch(leftoverFile_, ".leftovers", target_.sectorSize) == kSuccess &&
      leftoverFile_.Append(sector, leftover.slot) == kSuccess) {
    std::memcpy(leftover.firstEntry, sector, sizeof leftover.firstEntry);
    if (!leftovers_.empty() && leftovers_.back().sector >= number) leftoversSorted_ = false;
    leftovers_.push_back(leftover);
    return;
  }
  // No room to keep it: place it now with what is known.
  PlaceLeftover(sector, number, overflow_);
}

void DeepFatScan::PlaceLeftover(const uint8_t* sector, uint64_t number, Context& context) {
  if (InContext(context, number)) {
    ParseInContext(context, sector, number);
    return;
  }
  for (size_t i = 0; i < geometries_.size(); ++i) {
    uint32_t cluster = 0;
    if (geometries_[i].ClusterStartingAt(number, cluster)) {
      StartContext(context, static_cast<int>(i), cluster, number, sector, number);
      return;
    }
  }
  for (size_t i = 0; i < geometries_.size(); ++i) {
    if (geometries_[i].RootRegionHolds(number)) {
      StartContext(context, static_cast<int>(i), 0, geometries_[i].ClusterSector(0), sector, number);
      return;
    }
  }
  const int geometry = ChooseGeometryFor(number);
  if (geometry < 0) {
    // No geometry at all: the entries wait as pending files and folders.
    StartContext(context, -1, 0, number, sector, number);
    return;
  }
  const DeepFatGeometry& g = geometries_[static_cast<size_t>(geometry)];
  uint32_t cluster = 0;
  if (!g.ClusterHolding(number, cluster)) cluster = 0;  // in front of the data region: the root
  StartContext(context, geometry, cluster, g.ClusterSector(cluster), sector, number);
}

void DeepFatScan::ProcessLeftovers() {
  if (!leftoversSorted_) {
    std::sort(leftovers_.begin(), leftovers_.end(),
              [](const Leftover& a, const Leftover& b) { return a.sector < b.sector; });
    leftoversSorted_ = true;
  }
  Context context;
  std::vector<uint8_t> sector(target_.sectorSize);
  for (size_t i = 0; i < leftovers_.size(); ++i) {
    if (leftovers_[i].used) continue;
    leftovers_[i].used = true;
    if (leftoverFile_.Read(leftovers_[i].slot, sector.data()) != kSuccess) continue;
    const uint64_t number = leftovers_[i].sector;
    if (JoinWithTail(sector.data(), number)) {
      if (context.valid && number == context.last + 1) context.last = number;
      continue;
    }
    PlaceLeftover(sector.data(), number, context);
  }
  leftovers_.clear();
  leftovers_.shrink_to_fit();
  leftoverFile_.Close();
}

// ------------------------------------------------------------------ finish

int DeepFatScan::Finish() {
  ProcessLeftovers();
  tails_.clear();
  starts_.clear();
  run_ = Context{};
  PlaceRemainingPending();
  CompleteNeeded();
  WriteFolders();
  return store_.Flush();
}

}  // namespace pictorix
