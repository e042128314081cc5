// Compound files (OLE2 structured storage: Word, Excel and PowerPoint
// 97-2003 documents and others): a header, then sectors whose use the sector
// allocation table records. The file ends after the last sector that the
// table marks as used (by a stream, the directory, the table itself or its
// extension); sector n lies at byte (n + 1) * sector size.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr size_t kHeaderBytes = 512;
constexpr uint8_t kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kByteOrderAt = 0x1C;
constexpr size_t kSectorShiftAt = 0x1E;
constexpr size_t kTableSectorCountAt = 0x2C;
constexpr size_t kFirstExtensionSectorAt = 0x44;
constexpr size_t kExtensionSectorCountAt = 0x48;
constexpr size_t kHeaderTableListAt = 0x4C;
constexpr uint32_t kHeaderTableListCount = 109;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kLastRegularSector = 0xFFFFFFFA;  // higher numbers are markers
// Far more table sectors than a file within the carving limit can have.
constexpr uint32_t kMaxTableSectors = 1u << 16;

class CompoundFileWalker {
 public:
  CompoundFileWalker(CarvedFileBytes& bytes, uint32_t sectorBytes) : bytes_(bytes), sectorBytes_(sectorBytes) {}

  // The sector numbers of the allocation table: the first 109 in the
  // header, the rest in the chain of extension sectors.
  bool CollectTableSectors(const uint8_t* header) {
    const uint32_t count = ReadLe32(header + kTableSectorCountAt);
    if (count == 0 || count > kMaxTableSectors) return false;
    for (uint32_t i = 0; i < kHeaderTableListCount && tableSectors_.size() < count; ++i) {
      tableSectors_.push_back(ReadLe32(header + kHeaderTableListAt + 4 * size_t{i}));
    }
    uint32_t extension = ReadLe32(header + kFirstExtensionSectorAt);
    const uint32_t extensions = ReadLe32(header + kExtensionSectorCountAt);
    const uint32_t perExtension = sectorBytes_ / 4 - 1;  // the last entry links the next one
    for (uint32_t e = 0; e < extensions && tableSectors_.size() < count; ++e) {
      if (extension > kLastRegularSector) return false;
      Use(extension);
      const uint8_t* entries = SectorBytes(extension);
      if (entries == nullptr) return false;
      for (uint32_t i = 0; i < perExtension && tableSectors_.size() < count; ++i) {
        tableSectors_.push_back(ReadLe32(entries + 4 * size_t{i}));
      }
      extension = ReadLe32(entries + 4 * size_t{perExtension});
    }
    return tableSectors_.size() == count;
  }

  // Marks every sector that the table does not list as free; false when a
  // table sector cannot be read (cut off or damaged).
  bool ReadTable() {
    const uint32_t perSector = sectorBytes_ / 4;
    const uint64_t capacity = tableSectors_.size() * uint64_t{perSector};
    // Each sector follows at most one other in a chain; the links are
    // tracked for the sectors that the carving limit can reach.
    std::vector<bool> linked(static_cast<size_t>(std::min<uint64_t>(capacity, bytes_.Size() / sectorBytes_ + 1)));
    for (size_t t = 0; t < tableSectors_.size(); ++t) {
      const uint32_t sector = tableSectors_[t];
      if (sector > kLastRegularSector) return false;
      Use(sector);
      const uint8_t* entries = SectorBytes(sector);
      if (entries == nullptr) return false;
      for (uint32_t i = 0; i < perSector; ++i) {
        const uint32_t next = ReadLe32(entries + 4 * size_t{i});
        if (next == kFreeSector) continue;
        // A link to a sector that the table cannot describe: the table was
        // overwritten (by the bytes that followed a cut-off file, say).
        if (next <= kLastRegularSector && next >= capacity) return false;
        if (next < linked.size()) {
          // Two sectors linked to one: overwritten (zeros link every sector to the first).
          if (linked[next]) return false;
          linked[next] = true;
        }
        Use(static_cast<uint64_t>(t) * perSector + i);
      }
    }
    return true;
  }

  // Bytes from the file's start to the end of the last used sector.
  uint64_t End() const { return (lastUsed_ + 2) * uint64_t{sectorBytes_}; }

 private:
  void Use(uint64_t sector) { lastUsed_ = std::max(lastUsed_, sector); }

  const uint8_t* SectorBytes(uint64_t sector) {
    return bytes_.Get((sector + 1) * uint64_t{sectorBytes_}, sectorBytes_);
  }

  CarvedFileBytes& bytes_;
  uint32_t sectorBytes_;
  uint64_t lastUsed_ = 0;
  std::vector<uint32_t> tableSectors_;
};

}  // namespace

WalkResult WalkCompoundFile(CarvedFileBytes& bytes) {
  const uint8_t* header = bytes.Get(0, kHeaderBytes);
  if (header == nullptr || std::memcmp(header, kMagic, sizeof kMagic) != 0 || ReadLe16(header + kByteOrderAt) != 0xFFFE) {
    return bytes.Finish(WalkOutcome::kUndecided, 0);
  }
  // Version 3 files have 512-byte sectors, version 4 files 4096-byte ones.
  const uint16_t shift = ReadLe16(header + kSectorShiftAt);
  if (shift != 9 && shift != 12) return bytes.Finish(WalkOutcome::kUndecided, 0);
  const uint32_t sectorBytes = 1u << shift;
  std::vector<uint8_t> headerCopy(header, header + kHeaderBytes);  // the next reads move the window

  CompoundFileWalker walker(bytes, sectorBytes);
  if (!walker.CollectTableSectors(headerCopy.data())) {
    return bytes.Finish(bytes.Stopped() ? WalkOutcome::kStopped : WalkOutcome::kUndecided, 0);
  }
  if (!walker.ReadTable()) {
    if (bytes.Stopped()) return bytes.Finish(WalkOutcome::kStopped, 0);
    // The table is cut off or damaged: the header's sector is all that is sure.
    return bytes.Finish(WalkOutcome::kBroken, std::min<uint64_t>(sectorBytes, bytes.Size()));
  }
  const uint64_t end = walker.End();
  if (end > bytes.Size()) return bytes.Finish(WalkOutcome::kBroken, bytes.Size());
  return bytes.Finish(WalkOutcome::kEnded, end);
}

}  // namespace pictorix
