#include "disk/DiskLayout.h"

#include <algorithm>
#include <vector>

#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// A FAT32 boot sector leaves the 16-bit FAT size at offset 22 empty.
std::string NameOfKind(VolumeKind kind, const std::vector<uint8_t>& bytes) {
  switch (kind) {
    case VolumeKind::kFat: return bytes.size() >= 24 && ReadLe16(bytes.data() + 22) == 0 ? "FAT32" : "FAT";
    case VolumeKind::kNtfs: return "NTFS";
    case VolumeKind::kExt: return "ext";
    case VolumeKind::kExfat: return "exFAT";
    case VolumeKind::kNone: break;
  }
  return {};
}

// The first 16 KiB at `start` (fewer at the disk's end); false when unreadable.
bool ReadStart(SectorSource& source, uint64_t start, std::vector<uint8_t>& bytes) {
  const uint32_t sectorSize = source.NativeSectorSize();
  const uint64_t left = source.TotalSectors() > start ? source.TotalSectors() - start : 0;
  const uint32_t count = static_cast<uint32_t>(
      std::min<uint64_t>((kVolumeProbeBytes + sectorSize - 1) / sectorSize, left));
  if (count == 0) return false;
  bytes.assign(size_t{count} * sectorSize, 0);
  uint32_t read = 0;
  source.ReadSectors(bytes.data(), count, start, sectorSize, read);
  bytes.resize(size_t{read} * sectorSize);
  return read > 0;
}

VolumeKind KindAt(SectorSource& source, uint64_t start, std::string& name) {
  std::vector<uint8_t> bytes;
  if (!ReadStart(source, start, bytes)) return VolumeKind::kNone;
  const VolumeKind kind = ClassifyVolume(bytes.data(), bytes.size());
  name = NameOfKind(kind, bytes);
  return kind;
}

}  // namespace

std::string DiskAreaName(const DiskArea& area) {
  if (!area.partition) return kUnpartitionedName;
  std::string name = "Partition " + std::to_string(area.number);
  if (!area.fileSystem.empty()) name += " (" + area.fileSystem + ")";
  return name;
}

DiskLayout LayoutFromTable(const PartitionTableInfo& table, uint64_t totalSectors, uint32_t sectorSize) {
  DiskLayout layout;
  layout.scheme = table.scheme;
  layout.sectorSize = sectorSize < 512 ? 512 : sectorSize;
  layout.totalSectors = totalSectors;
  const uint64_t per512 = layout.sectorSize / 512;
  for (const TableEntry& entry : table.entries) {
    if (entry.container) continue;
    DiskArea area;
    area.partition = true;
    area.number = entry.number;
    area.start = entry.start512 / per512;
    const uint64_t end512 =
        entry.start512 + entry.size512 < entry.start512 ? UINT64_MAX : entry.start512 + entry.size512;
    const uint64_t end = std::min(end512 / per512, totalSectors);
    if (area.start >= end) continue;  // past the end of an image cut short, or empty
    area.count = end - area.start;
    layout.partitions.push_back(area);
  }
  std::stable_sort(layout.partitions.begin(), layout.partitions.end(),
                   [](const DiskArea& a, const DiskArea& b) { return a.start < b.start; });
  // Every sector outside all partitions; overlapping entries of a damaged
  // table simply cover their union.
  uint64_t covered = 0;
  auto addStretch = [&](uint64_t start, uint64_t end) {
    if (end <= start) return;
    DiskArea stretch;
    stretch.start = start;
    stretch.count = end - start;
    layout.stretches.push_back(stretch);
  };
  for (const DiskArea& area : layout.partitions) {
    addStretch(covered, area.start);
    covered = std::max(covered, area.start + area.count);
  }
  addStretch(covered, totalSectors);
  return layout;
}

bool ReadDiskLayout(const std::string& path, SectorSource& source, DiskLayout& layout) {
  layout = {};
  std::string name;
  // A file system at sector 0 makes the target a volume (a card formatted
  // without a table, a partition image), whatever its boot sector resembles.
  if (KindAt(source, 0, name) != VolumeKind::kNone) return false;
  // A table starts in sector 0 (an MBR, or GPT's protective one): when that
  // sector cannot be read there is none to find, and the table reader would
  // only try the failing sector again.
  std::vector<uint8_t> first(source.NativeSectorSize());
  uint32_t got = 0;
  if (source.ReadSectors(first.data(), 1, 0, source.NativeSectorSize(), got) != kSuccess ||
      source.IsKnownUnreadable(0, first.size())) {
    return false;
  }
  PartitionTableInfo table;
  if (!ReadPartitionTable(path, table)) return false;
  layout = LayoutFromTable(table, source.TotalSectors(), source.NativeSectorSize());
  if (layout.partitions.empty()) return false;
  for (DiskArea& area : layout.partitions) area.kind = KindAt(source, area.start, area.fileSystem);
  return true;
}

}  // namespace pictorix
