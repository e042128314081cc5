// CFileTypeRecovery::CarveHit: one sector of a deep scan, and the found file
// it may start. Runs on every sector that no file-system test claimed, so it
// does nothing but fill the shared state before the type dispatch decides.
#include <cstdio>
#include <new>

#include "carve/CFileTypeRecovery.h"
#include "carve/FileTypeDetection.h"
#include "carve/SignatureTable.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix {
namespace {

// Formats whose size comes from their header: the scan goes on with the next
// sector, so that files stored inside them are still found.
bool SkipsOneSector(TypeCode type) {
  using enum TypeCode;
  switch (type) {
    case kDoc:
    case kCompoundFile:
    case kXls:
    case kPpt:
    case kWav:
    case kAvi:
    case kAsf:
    case kSwf:
    case kBmp:
    case kCab:
    case kTtf:
    case kIco:
      return true;
    default:
      return false;
  }
}

}  // namespace

int CFileTypeRecovery::CarveHit(const uint8_t* sector, size_t length, const CarveHitContext& hit, uint64_t& skipSectors,
                                uint64_t& foundCount) {
  const uint64_t hitSector = hit.hitSector;
  const uint32_t sectorSize = hit.sectorSize;
  if (sector == nullptr || length == 0 || sectorSize < CarveState::kMinSectorSize ||
      sectorSize > CarveState::kMaxSectorSize) {
    return kErrorInvalidParameter;
  }
  sectorSize_ = sectorSize;
  CarveState& state = SharedCarveState();
  state.sectorSize = sectorSize;
  state.startSector = hitSector;
  state.currentSector = hitSector;
  state.reader = hit.reader;
  state.doneSectors = hit.doneSectors;
  state.totalSectors = hit.totalSectors;
  state.progressExtra = hit.remainingSeconds;
  state.foundCount = foundCount;

  const TypeCode type = DetectFileType(state, sector, length);
  state.tsContinuation = true;
  state.inMts = false;
  if (type == TypeCode::kNoMatch) return kStatusNothingCarved;
  const SignatureRow* row = FirstRowOfType(type);
  if (row == nullptr || row->lengthRule == nullptr || !store_ || !store_->IsOpen()) return kStatusNothingCarved;
  if (type != TypeCode::kTs) state.tsContinuation = false;
  if (type == TypeCode::kMts) state.inMts = true;

  try {
    char name[kRecordNameSize];
    std::snprintf(name, sizeof name, "%lld.%s", static_cast<long long>(hitSector), row->extension);

    state.callbackResult = 0;
    const uint64_t size = row->lengthRule(state, sector, length);
    if (state.callbackResult == kUserCancel) return kUserCancel;

    FoundFileRecord* record = store_->Append();
    if (record == nullptr) return kErrorNotEnoughMemory;
    record->driveLetter = driveTag_;
    record->sourceKind = kSourceCarved;
    record->isDirectory = 0;
    record->deleted = 0;
    record->intact = 1;
    record->recordNumber = static_cast<int32_t>(store_->GetRecordCount());
    record->entryKey = 0;
    record->clusterSize = -1;
    record->size = size;
    record->firstDataSector = 0;
    record->entrySector = hitSector;
    record->partitionStart = 0;
    SetRecordName(*record, name);
    store_->LinkRecord(0, 0, record->recordNumber, 0, nullptr);

    if (SkipsOneSector(type)) {
      skipSectors = 1;
    } else {
      const uint64_t sectors = (size + sectorSize - 1) / sectorSize;
      skipSectors = sectors > 0 ? sectors : 1;  // never stand still
    }
    ++foundCount;
    return kSuccess;
  } catch (const std::bad_alloc&) {
    Trace("carve", [&] { return "sector " + std::to_string(hitSector) + ": no memory to size the file; not carved"; });
    return kErrorNotEnoughMemory;
  }
}

}  // namespace pictorix
