#include "deepscan/CPartitionedDiskRecovery.h"

#include <algorithm>

#include "deepscan/CProfessionalRecovery.h"
#include "deepscan/EngineFactory.h"
#include "engine/RecoveryPaths.h"
#include "engine/SafeFileWrite.h"
#include "engine/ScanLogStore.h"
#include "platform/Clock.h"
#include "platform/DriveMap.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// Each area's engine copies its own tag into the records it makes, which is
// how a record finds its way back to the engine that can list, show and
// recover it. Tags count from 1; 0 is left to records of no area.
constexpr char16_t kFirstAreaTag = 1;
constexpr uint64_t kEstimateAfterMs = 5000;

// A whole disk or image at `path`: the drive number its areas are opened on.
int DriveOfPath(const std::string& path) {
  const int listed = DriveNumberFromPath(path);
  return listed >= 0 ? listed : RegisterImageDrive(path);
}

}  // namespace

CPartitionedDiskRecovery::~CPartitionedDiskRecovery() = default;

int CPartitionedDiskRecovery::OpenImage(const std::string& imagePath, char16_t driveLetter) {
  return OpenPartition(DriveOfPath(imagePath), 0, 0, driveLetter);
}

int CPartitionedDiskRecovery::OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t, char16_t) {
  if (partitionStart != 0) return kErrorInvalidParameter;
  const std::string path = DrivePathFromNumber(driveNumber);
  if (path.empty()) return kErrorFileNotFound;
  SectorSource source;
  int status = source.OpenPhysicalDrive(driveNumber);
  if (status != kSuccess) return status;
  DiskLayout layout;
  if (!ReadDiskLayout(path, source, layout)) return kErrorInvalidData;
  return OpenLayout(driveNumber, layout);
}

int CPartitionedDiskRecovery::OpenLayout(int driveNumber, const DiskLayout& layout) {
  layout_ = layout;
  members_.clear();
  folders_.clear();
  std::vector<DiskArea> areas;
  for (const DiskArea& partition : layout.partitions) {
    // A quick scan needs a file system it knows; a deep scan reads any partition.
    if (deep_ || partition.kind != VolumeKind::kNone) areas.push_back(partition);
  }
  const size_t partitionCount = areas.size();
  if (deep_) areas.insert(areas.end(), layout.stretches.begin(), layout.stretches.end());

  for (size_t i = 0; i < areas.size(); ++i) {
    const DiskArea& area = areas[i];
    size_t folder = folders_.size();
    if (i < partitionCount || folders_.size() == partitionCount) {
      folders_.push_back(Folder{DiskAreaName(area), {}});
    } else {
      folder = partitionCount;  // every stretch shows in the one "Unpartitioned space"
    }
    Member member;
    member.folder = folder;
    member.start = area.start;
    member.count = area.count;
    const auto tag = static_cast<char16_t>(kFirstAreaTag + members_.size());
    member.engine = EngineFactory::CreateEngineForPartition(driveNumber, area.start, area.count, tag, deep_).engine;
    if (!member.engine) continue;  // unreadable start of a partition: nothing to scan there
    members_.push_back(std::move(member));
  }
  for (size_t i = 0; i < members_.size(); ++i) folders_[members_[i].folder].members.push_back(i);
  // The scan goes along the disk once; the tags stay as given.
  scanOrder_.resize(members_.size());
  for (size_t i = 0; i < scanOrder_.size(); ++i) scanOrder_[i] = i;
  std::stable_sort(scanOrder_.begin(), scanOrder_.end(),
                   [&](size_t a, size_t b) { return members_[a].start < members_[b].start; });
  return members_.empty() ? kErrorInvalidData : kSuccess;
}

int CPartitionedDiskRecovery::SetCallbacks(ScanProgressCallback scanCallback, ExtractProgressCallback extractCallback,
                                           void* context, int share) {
  (void)EngineWithCallbacks::SetCallbacks(scanCallback, extractCallback, context, share);  // always 0
  // Extraction progress goes straight to the caller; scan progress is
  // combined over the areas (Scan sets it for the area it runs).
  for (Member& member : members_) member.engine->SetCallbacks(nullptr, extractCallback, context, share);
  return 0;
}

// The area's own time estimate covers that area only: the whole disk's comes
// from the time taken so far.
int CPartitionedDiskRecovery::OnMemberProgress(void* context, int percent, int share, int, uint64_t, uint64_t,
                                               uint64_t found, int) {
  auto* self = static_cast<CPartitionedDiskRecovery*>(context);
  if (self->scanCallback_ == nullptr) return 0;
  const Member& member = self->members_[self->current_];
  // How far the area's own scan is, 0 to 100, as its progress window would show it.
  const uint64_t areaPercent = static_cast<uint64_t>(std::clamp(percent * share / 100, 0, 100));
  const uint64_t total = self->totalSectors_ == 0 ? 1 : self->totalSectors_;
  const uint64_t done = std::min(self->sectorsBefore_ + member.count * areaPercent / 100, total);
  const int overall = static_cast<int>(done * 100 / total);
  const uint64_t elapsed = TickCountMs() - self->scanStartMs_;
  int left = -1;
  if (elapsed >= kEstimateAfterMs && done > 0) {
    const double seconds = static_cast<double>(elapsed) / 1000.0 * static_cast<double>(total - done) /
                           static_cast<double>(done);
    left = seconds >= INT32_MAX ? INT32_MAX : static_cast<int>(seconds);
  }
  return self->scanCallback_(self->callbackContext_, overall, 100, left, done, self->totalSectors_,
                             self->foundBefore_ + found, 0);
}

int CPartitionedDiskRecovery::Scan(const std::string&) {
  totalSectors_ = 0;
  for (const Member& member : members_) totalSectors_ += member.count;
  scanStartMs_ = TickCountMs();
  sectorsBefore_ = 0;
  foundBefore_ = 0;
  int result = kSuccess;
  for (size_t index : scanOrder_) {
    current_ = index;
    Member& member = members_[index];
    member.engine->SetCallbacks(scanCallback_ != nullptr ? OnMemberProgress : nullptr, nullptr, this, 100);
    const int status = member.engine->Scan("");
    member.engine->SetCallbacks(nullptr, extractCallback_, callbackContext_, share_);
    // A cancelled area keeps what it found so far; a failed one has nothing to show.
    member.ready = status == kSuccess || status == kUserCancel;
    if (status == kUserCancel) return status;
    // One damaged partition does not keep the others from being scanned.
    if (status != kSuccess && result == kSuccess) result = status;
    sectorsBefore_ += member.count;
    foundBefore_ += member.engine->GetRecordCount();
  }
  if (scanCallback_ != nullptr && result == kSuccess) scanCallback_(callbackContext_, 100, 100, 0, 0, 0, 0, 0);
  return result;
}

IResumableScan* CPartitionedDiskRecovery::Resumable(const Member& member) const {
  return dynamic_cast<IResumableScan*>(member.engine.get());
}

bool CPartitionedDiskRecovery::HasResumeEntry() const {
  return std::any_of(members_.begin(), members_.end(), [&](const Member& member) {
    const IResumableScan* resumable = Resumable(member);
    return resumable != nullptr && resumable->HasResumeEntry();
  });
}

void CPartitionedDiskRecovery::DiscardResumeEntry() {
  for (Member& member : members_) {
    if (IResumableScan* resumable = Resumable(member)) resumable->DiscardResumeEntry();
  }
}

void CPartitionedDiskRecovery::SetQuickOnly(bool quickOnly) {
  for (Member& member : members_) {
    if (IResumableScan* resumable = Resumable(member)) resumable->SetQuickOnly(quickOnly);
  }
}

uint64_t CPartitionedDiskRecovery::UnreadableSectorCount() const {
  uint64_t count = 0;
  for (const Member& member : members_) {
    if (const IResumableScan* resumable = Resumable(member)) count += resumable->UnreadableSectorCount();
  }
  return count;
}

std::string CPartitionedDiskRecovery::UnreadableSectorLogPath() const {
  for (const Member& member : members_) {
    const IResumableScan* resumable = Resumable(member);
    if (resumable != nullptr && resumable->UnreadableSectorCount() > 0) return resumable->UnreadableSectorLogPath();
  }
  return {};
}

bool CPartitionedDiskRecovery::EarlierScanFinished() const {
  if (members_.empty()) return false;
  return std::all_of(members_.begin(), members_.end(), [&](const Member& member) {
    const IResumableScan* resumable = Resumable(member);
    return resumable != nullptr && resumable->EarlierScanFinished();
  });
}

int CPartitionedDiskRecovery::EarlierScanPercent() const {
  uint64_t total = 0, done = 0;
  for (const Member& member : members_) {
    total += member.count;
    const IResumableScan* resumable = Resumable(member);
    if (resumable != nullptr && resumable->HasResumeEntry()) {
      done += member.count * static_cast<uint64_t>(std::clamp(resumable->EarlierScanPercent(), 0, 100)) / 100;
    }
  }
  return total == 0 ? 0 : static_cast<int>(done * 100 / total);
}

int CPartitionedDiskRecovery::LoadResults() {
  bool any = false;
  for (Member& member : members_) {
    IResumableScan* resumable = Resumable(member);
    member.ready = resumable != nullptr && resumable->HasResumeEntry() && resumable->LoadResults() == kSuccess;
    any = any || member.ready;
  }
  return any ? kSuccess : kErrorFileNotFound;
}

CPartitionedDiskRecovery::Member* CPartitionedDiskRecovery::MemberOf(const FoundFileRecord& record) {
  if (record.sourceKind == kSourceDiskArea || record.driveLetter < kFirstAreaTag) return nullptr;
  const size_t index = static_cast<size_t>(record.driveLetter - kFirstAreaTag);
  if (index >= members_.size() || !members_[index].ready) return nullptr;
  return &members_[index];
}

const CPartitionedDiskRecovery::Folder* CPartitionedDiskRecovery::FolderOf(const FoundFileRecord& record) const {
  if (record.sourceKind != kSourceDiskArea || record.entryKey < 0) return nullptr;
  const auto index = static_cast<size_t>(record.entryKey);
  return index < folders_.size() ? &folders_[index] : nullptr;
}

FoundFileRecord CPartitionedDiskRecovery::FolderRecord(size_t index) const {
  FoundFileRecord record{};
  record.sourceKind = kSourceDiskArea;
  record.isDirectory = 1;
  record.intact = 1;
  record.recordNumber = static_cast<int32_t>(index + 1);
  record.entryKey = static_cast<int32_t>(index);
  record.clusterSize = -1;
  const std::vector<size_t>& members = folders_[index].members;
  if (!members.empty()) record.partitionStart = record.entrySector = members_[members.front()].start;
  SetRecordName(record, folders_[index].name);
  return record;
}

int CPartitionedDiskRecovery::ListChildren(const FoundFileRecord* record, int level, RecordList& out) {
  out.clear();
  if (record == nullptr) {
    if (level != 0) return kErrorInvalidParameter;
    // The areas in disk order, not by name: "Partition 10" after "Partition 9".
    for (size_t i = 0; i < folders_.size(); ++i) out.push_back(FolderRecord(i));
    return kSuccess;
  }
  if (const Folder* folder = FolderOf(*record)) {
    int result = kSuccess;
    for (size_t index : folder->members) {
      if (!members_[index].ready) continue;
      RecordList part;
      const int status = members_[index].engine->ListChildren(nullptr, 0, part);
      if (status != kSuccess && result == kSuccess) result = status;
      out.insert(out.end(), part.begin(), part.end());
    }
    if (folder->members.size() > 1) SortRecordsForDisplay(out);
    return result;
  }
  // One level below the area folders: the area's own levels are one less.
  Member* member = MemberOf(*record);
  if (member == nullptr || level < 1) return kErrorInvalidParameter;
  return member->engine->ListChildren(record, level - 1, out);
}

int CPartitionedDiskRecovery::CountFiles(const FoundFileRecord* record, int level, int& count) {
  count = 0;
  if (record == nullptr && level != 0) return kErrorInvalidParameter;
  if (record == nullptr || FolderOf(*record) != nullptr) {
    const Folder* only = record == nullptr ? nullptr : FolderOf(*record);
    for (size_t i = 0; i < members_.size(); ++i) {
      if (!members_[i].ready || (only != nullptr && members_[i].folder != static_cast<size_t>(record->entryKey))) {
        continue;
      }
      int part = 0;
      members_[i].engine->CountFiles(nullptr, 0, part);
      count += part;
    }
    return kSuccess;
  }
  Member* member = MemberOf(*record);
  if (member == nullptr || level < 1) return kErrorInvalidParameter;
  return member->engine->CountFiles(record, level - 1, count);
}

uint64_t CPartitionedDiskRecovery::GetRecordCount() {
  uint64_t count = 0;
  for (Member& member : members_) {
    if (member.ready) count += member.engine->GetRecordCount();
  }
  return count;
}

int CPartitionedDiskRecovery::GetFullPath(const FoundFileRecord& record, std::string& path) {
  path.clear();
  if (FolderOf(record) != nullptr) return kSuccess;
  Member* member = MemberOf(record);
  if (member == nullptr) return kErrorInvalidParameter;
  std::string inside;
  const int status = member->engine->GetFullPath(record, inside);
  path = folders_[member->folder].name + "/" + inside;
  return status;
}

int CPartitionedDiskRecovery::RecoverFolder(const Folder& folder, const std::string& destination) {
  int status = EnsureDirectory(destination);
  if (status != kSuccess) return status;
  // The folder stands for the area's root: its contents go into `destination`
  // exactly as the area's engine writes a folder of its own.
  // A file takes its name only when whole, as inside any recovered folder;
  // an area that cannot be listed leaves the folder not whole.
  const int areaRoot = CountPathSeparators(destination);
  for (size_t index : folder.members) {
    Member& member = members_[index];
    if (!member.ready) continue;
    RecordList children;
    const int listed = member.engine->ListChildren(nullptr, 0, children);
    if (listed != kSuccess && status == kSuccess) status = listed;
    for (const FoundFileRecord& child : children) {
      std::string path = FreeChildPath(destination, SafePathComponent(RecordName(child)));
      const int written = child.isDirectory != 0
                              ? member.engine->Recover(child, path, areaRoot)
                              : WriteThenPublish(path, [&](const std::string& temporary) {
                                  return member.engine->Recover(child, temporary, areaRoot);
                                });
      if (written == kUserCancel || DestinationFailureOf(written, destination) != 0) return written;
      if (written != kSuccess && status == kSuccess) status = written;
    }
  }
  return status;
}

int CPartitionedDiskRecovery::Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) {
  if (const Folder* folder = FolderOf(record)) return RecoverFolder(*folder, destination);
  Member* member = MemberOf(record);
  if (member == nullptr) return kErrorInvalidParameter;
  // The destination holds one folder more than the area's engine knows of:
  // the area's own.
  return member->engine->Recover(record, destination, rootDepth + 1);
}

int CPartitionedDiskRecovery::SetSearchCallback(SearchProgressCallback callback, void* context) {
  for (Member& member : members_) member.engine->SetSearchCallback(callback, context);
  return 0;
}

int CPartitionedDiskRecovery::SearchByExtensions(const std::string& pattern, RecordList& out) {
  out.clear();
  for (Member& member : members_) {
    if (!member.ready) continue;
    // Each area leaves out its own carved copies of its files.
    RecordList part;
    member.engine->SearchByExtensions(pattern, part);
    out.insert(out.end(), part.begin(), part.end());
  }
  SortRecordsForDisplay(out);
  return kStatusRan;
}

int CPartitionedDiskRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                                uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  Member* member = MemberOf(record);
  if (member == nullptr) {
    filePath.clear();
    byteCount = 0;
    return kErrorInvalidParameter;
  }
  return member->engine->ExtractForPreview(record, filePath, buffer, byteCount, callback, context);
}

}  // namespace pictorix
