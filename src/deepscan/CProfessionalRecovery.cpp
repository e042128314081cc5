/*
 * Runs one deep scan of one target and presents its results as one engine. OpenImage or
 * OpenPartition points the sector source, the three deep engines and the quick engine at the
 * target and looks up an earlier scan of it in ScanHistory. Scan runs the quick engine first, then
 * BeginLogs attaches the carver and the deep engines to their logs, and Sweep walks the free
 * ranges, or the whole target when no allocation map was loaded. The listing calls merge the
 * engines' records and drop repeats through a FoundTwice that is built lazily and reset whenever
 * the logs may change. Unreadable and passed-over sector ranges are carried from each SalvageScope
 * into unreadable_ and passedOver_ so they outlive it.
 */
#include "deepscan/CProfessionalRecovery.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "carve/CarveState.h"
#include "deepscan/CarvedDuplicates.h"
#include "deepscan/EngineFactory.h"
#include "deepscan/UnreadableSectorLog.h"
#include "engine/FileCategory.h"
#include "engine/ScanLogStore.h"
#include "engine/StoreBackedEngine.h"
#include "platform/Clock.h"
#include "platform/DriveMap.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix {

CProfessionalRecovery::CProfessionalRecovery() = default;
CProfessionalRecovery::~CProfessionalRecovery() = default;

// For an image the drive number is kImageDrive and the start is 0. A failed source open returns at
// once; otherwise the result is the NTFS deep engine's open status, and the FAT, exFAT and quick
// opens do not change it.
int CProfessionalRecovery::OpenImage(const std::string& imagePath, char16_t driveLetter) {
  driveLetter_ = driveLetter;
  twice_.reset();
  driveNumber_ = kImageDrive;
  partitionStart_ = 0;
  imagePath_ = imagePath;
  // A bad boot sector or root folder never keeps the deep scan from starting.
  SalvageScope scope;
  // Cleared first so that ranges from a target opened earlier never count against this one.
  unreadable_.Clear();
  passedOver_.Clear();
  int status = source_.OpenImageFile(imagePath);
  if (status != kSuccess) return status;
  // An image is always taken in 512-byte sectors, whatever the disk it came from used.
  bytesPerSector_ = 512;
  totalSectors_ = source_.TotalSectors();
  // Reset before the lookup so that a miss leaves no stale entry behind resume_ being false.
  resumeEntry_ = {};
  resume_ = ScanHistory::Instance().FindByImage(imagePath, resumeEntry_);
  deepFat_.OpenImage(imagePath, driveLetter);
  deepExfat_.OpenImage(imagePath, driveLetter);
  status = deepNtfs_.OpenImage(imagePath, driveLetter);
  quick_ = EngineFactory::CreateVolumeEngineForImage(imagePath, driveLetter).engine;
  // The open scope is not scanScope_, so only unreadable_ grows here and passedOver_ stays
  // cleared.
  KeepUnreadable(scope);
  return status;
}

int CProfessionalRecovery::OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                                         char16_t driveLetter) {
  driveLetter_ = driveLetter;
  twice_.reset();
  driveNumber_ = driveNumber;
  partitionStart_ = partitionStart;
  imagePath_.clear();
  SalvageScope scope;
  unreadable_.Clear();
  passedOver_.Clear();
  int status = source_.OpenPhysicalDrive(driveNumber);
  if (status != kSuccess) return status;
  bytesPerSector_ = source_.NativeSectorSize();
  // Sectors from the start to the disk's end, or 0 when the start lies past it. Example: a
  // 1000-sector disk, start 100: available is 900, so a count of 0 or 2000 gives 900 and a count
  // of 300 gives 300.
  const uint64_t available = source_.TotalSectors() > partitionStart ? source_.TotalSectors() - partitionStart : 0;
  totalSectors_ = sectorCount == 0 ? available : std::min(sectorCount, available);
  resumeEntry_ = {};
  resume_ = ScanHistory::Instance().FindByPartition(driveNumber, partitionStart, totalSectors_, resumeEntry_);
  deepFat_.OpenPartition(driveNumber, partitionStart, totalSectors_, driveLetter);
  deepExfat_.OpenPartition(driveNumber, partitionStart, totalSectors_, driveLetter);
  status = deepNtfs_.OpenPartition(driveNumber, partitionStart, totalSectors_, driveLetter);
  quick_ =
      EngineFactory::CreateVolumeEngineForPartition(driveNumber, partitionStart, totalSectors_, driveLetter).engine;
  KeepUnreadable(scope);
  return status;
}

// The caller's share reaches only the base class; the quick engine always gets kQuickShare (9) and
// the other four get kSweepShare (90).
int CProfessionalRecovery::SetCallbacks(ScanProgressCallback scanCallback, ExtractProgressCallback extractCallback,
                                        void* context, int share) {
  (void)EngineWithCallbacks::SetCallbacks(scanCallback, extractCallback, context, share);  // always 0
  // Engines' SetCallbacks only keep what they are given: nothing to check.
  if (quick_) (void)quick_->SetCallbacks(scanCallback, extractCallback, context, kQuickShare);
  (void)deepFat_.SetCallbacks(scanCallback, extractCallback, context, kSweepShare);
  (void)deepNtfs_.SetCallbacks(scanCallback, extractCallback, context, kSweepShare);
  (void)deepExfat_.SetCallbacks(scanCallback, extractCallback, context, kSweepShare);
  (void)carver_.SetCallbacks(scanCallback, extractCallback, context, kSweepShare);
  return kSuccess;
}

void CProfessionalRecovery::DiscardResumeEntry() {
  // Nothing to discard without an entry, so calling this twice is harmless.
  if (!resume_) return;
  resume_ = false;
  ScanHistory::Instance().DiscardEntry(ResumeText(resumeEntry_.jobFolder));
  resumeEntry_ = {};
}

// Example: 1000 target sectors with 250 done gives 25. A zero total is taken as 1, and done is
// capped at the total so the result never exceeds 100.
int CProfessionalRecovery::EarlierScanPercent() const {
  if (!resume_) return 0;
  const SweepPosition earlier = SweepPosition::FromResume(resumeEntry_);
  if (earlier.Finished()) return 100;
  const uint64_t total = totalSectors_ == 0 ? 1 : totalSectors_;
  const uint64_t done = earlier.done;
  return static_cast<int>(std::min(done, total) * 100 / total);
}

// Rebuilds the results without scanning: the quick engine replays its Fast_ log, and
// BeginLogs(true) reattaches the carver and deep engines to theirs. resume_ stays set, so the
// entry can still be continued or discarded.
int CProfessionalRecovery::LoadResults() {
  if (!resume_) return kErrorFileNotFound;
  twice_.reset();
  ScanHistory& history = ScanHistory::Instance();
  history.ResumeJob(resumeEntry_);
  LoadUnreadableSectors(history.GetJobFolder(), unreadable_, passedOver_);
  if (quick_) {
    const std::string quickLog = ScanHistory::FindLogByPrefix(history.GetJobFolder(), "Fast_");
    if (!quickLog.empty()) quick_->Scan(quickLog);
  }
  return BeginLogs(true);
}

// When not resuming every log name is empty, which starts fresh logs. The carver is attached to an
// existing File_Type_ log or opened anew, then FAT, NTFS and exFAT follow; the first failure
// returns and leaves the later engines without a log.
int CProfessionalRecovery::BeginLogs(bool resuming) {
  const std::string folder = ScanHistory::Instance().GetJobFolder();
  auto logOf = [&](const char* prefix) { return resuming ? ScanHistory::FindLogByPrefix(folder, prefix) : ""; };
  const std::string carveLog = logOf("File_Type_");
  int status;
  if (!carveLog.empty()) {
    status = imagePath_.empty() ? carver_.AttachToDrive(carveLog, driveLetter_, driveNumber_, bytesPerSector_)
                                : carver_.AttachToImage(carveLog, driveLetter_, imagePath_, bytesPerSector_);
  } else {
    status = imagePath_.empty() ? carver_.OpenPartition(driveNumber_, partitionStart_, totalSectors_, driveLetter_)
                                : carver_.OpenImage(imagePath_, driveLetter_);
  }
  if (status != kSuccess) return status;
  status = deepFat_.BeginLog(logOf("Pro_Fat_"));
  if (status != kSuccess) return status;
  status = deepNtfs_.BeginLog(logOf("Pro_Ntfs_"));
  if (status != kSuccess) return status;
  status = deepExfat_.BeginLog(logOf("Pro_Exfat_"));
  if (status != kSuccess) return status;
  deepFat_.ReadStartBootSector();
  SharedCarveState().carvedTsRanges.clear();
  return kSuccess;
}

// Only called in free-space mode, which is set only when quick_ exists. Each request starts where
// the last range ended, and a zero length ends the walk. Example: free ranges of 50 and 20 sectors
// give 70.
uint64_t CProfessionalRecovery::CountFreeSectors() {
  uint64_t total = 0;
  uint64_t start = 0;
  while (true) {
    uint64_t length = 0;
    quick_->NextFreeRange(start, length);  // its answer is the length; 0 ends the list
    if (length == 0) break;
    total += length;
    start += length;
  }
  return total;
}

bool CProfessionalRecovery::NextRange(SweepPosition& position, bool first) {
  // Without an allocation map there is a single range, the whole target, given only on the first
  // call; an empty target yields none.
  if (!freeSpaceMode_) {
    if (!first) return false;
    position.rangeStart = 0;
    position.rangeLength = totalSectors_;
    position.offset = 0;
    return position.rangeLength != 0;
  }
  // With a map the next free range is asked for from the end of the current one.
  uint64_t start = first ? 0 : position.rangeStart + position.rangeLength;
  uint64_t length = 0;
  quick_->NextFreeRange(start, length);
  if (length == 0) return false;
  position.rangeStart = start;
  position.rangeLength = length;
  position.offset = 0;
  return true;
}

int CProfessionalRecovery::Scan(const std::string&) {
  ScanHistory& history = ScanHistory::Instance();
  // The logs are about to change, so the duplicate map is rebuilt on its next use.
  twice_.reset();
  const bool resuming = resume_;
  if (resuming) {
    history.ResumeJob(resumeEntry_);
  } else {
    history.BeginJob();
  }
  const uint64_t startTick = TickCountMs();
  // Every read of the scan, by any engine, goes on past unreadable sectors.
  SalvageScope scope;
  // ScopeEnd below copies the scope's ranges out and clears this pointer on every return path. It
  // must copy first, because KeepUnreadable takes passedOver_ only while scanScope_ still points
  // at this scope.
  scanScope_ = &scope;
  if (resuming) {
    ByteRanges earlier, passedOver;
    // A continued scan adds the earlier unreadable sectors to the known ones and replaces the
    // passed-over list. A fresh scan starts with none passed over.
    LoadUnreadableSectors(history.GetJobFolder(), earlier, passedOver);
    unreadable_.AddAll(earlier);
    passedOver_ = passedOver;
  } else {
    passedOver_.Clear();
  }
  // The scope begins with every range already known, so the sweep sees them from the start.
  scope.Unreadable().AddAll(unreadable_);
  scope.Skipped().AddAll(passedOver_);
  struct ScopeEnd {
    CProfessionalRecovery* self;
    ~ScopeEnd() {
      self->KeepUnreadable(*self->scanScope_);
      self->scanScope_ = nullptr;
    }
  } scopeEnd{this};

  // Quick phase: the file system's own view first, and its allocation map.
  freeSpaceMode_ = false;
  // freeSpaceMode_ stays false without a quick engine, so the whole target is swept.
  if (quick_) {
    quick_->SetCallbacks(scanCallback_, nullptr, callbackContext_, kQuickShare);
    // An engine without an allocation map answers kErrorNotSupported: the
    // whole target is swept.
    freeSpaceMode_ = quick_->LoadVolumeBitmap() == kSuccess;
    const std::string quickLog = resuming ? ScanHistory::FindLogByPrefix(history.GetJobFolder(), "Fast_") : "";
    const int status = quick_->Scan(quickLog);
    if (status == kUserCancel) {
      // A fresh job that was cancelled is ended as unused; a continued job keeps its history
      // entry.
      if (!resuming) history.EndJobUnused();
      return status;
    }
    // Any other failure of the quick scan (a damaged volume) is exactly when
    // the sweep matters: it goes on without the allocation map.
    if (status != kSuccess) freeSpaceMode_ = false;
  }

  int result = BeginLogs(resuming);
  if (result != kSuccess) {
    if (!resuming) history.EndJobUnused();
    return result;
  }

  // Example: 40 free sectors in a 1000-sector target make the sweep total 40; without a map it is
  // 1000.
  totalSweep_ = freeSpaceMode_ ? CountFreeSectors() : totalSectors_;
  // Runs after BeginLogs, because the carver must already be attached to its log before it can
  // count the carved copies from a continued scan.
  NoteQuickData();
  SweepPosition position;
  bool more;
  if (resuming) {
    position = SweepPosition::FromResume(resumeEntry_);
    // From here the entry is the live scan; a finished earlier sweep leaves nothing to sweep.
    resume_ = false;
    more = !position.Finished();
  } else {
    more = NextRange(position, true);
  }
  // Lets the sweep pass over long runs of bad sectors; those are recorded as skipped, and
  // RevisitPassedOver reads them afterwards.
  scope.SetSkipLongStretches(true);
  if (more && !quickOnly_) result = Sweep(position, startTick);
  // The revisit also runs when there was nothing left to sweep, because result is still BeginLogs'
  // kSuccess.
  if (result == kSuccess && !quickOnly_) result = RevisitPassedOver(position);

  // Both deep engines finish even after a cancel: what they hold is kept.
  const int fatFinished = deepFat_.FinishScan();
  const int ntfsFinished = deepNtfs_.FinishScan();
  const int exfatFinished = deepExfat_.FinishScan();
  if (fatFinished != kSuccess || ntfsFinished != kSuccess || exfatFinished != kSuccess) {
    Trace("deep scan", [&] {
      return "the deep engines' folder trees may be incomplete: FAT " + StatusText(fatFinished) + "; NTFS " +
             StatusText(ntfsFinished) + "; exFAT " + StatusText(exfatFinished);
    });
  }
  // The final 100% is reported only after a full success, never after a cancel or failure.
  if (scanCallback_ != nullptr && result == kSuccess) scanCallback_(callbackContext_, 100, 100, 0, 0, 0, 0, 0);
  // Finished: a later open only reloads the results. A quick scan keeps the
  // sweep's start, which a later deep scan continues from.
  if (result == kSuccess && !quickOnly_) position.rangeLength = 0;
  // Saved on success and on failure alike, so a cancelled scan continues from its position.
  SaveResume(position);
  return result;
}

// The unit follows the last scope taken in. Passed-over ranges come only from the scan's scope,
// and they replace the list rather than being merged into it.
void CProfessionalRecovery::KeepUnreadable(const SalvageScope& scope) {
  unreadable_.AddAll(scope.Unreadable());
  unreadableUnit_ = scope.SectorSize();
  if (&scope == scanScope_) passedOver_ = scanScope_->Skipped();
}

std::string CProfessionalRecovery::UnreadableSectorLogPath() const {
  return JoinPath(ScanHistory::Instance().GetJobFolder(), kUnreadableSectorLogName);
}

// An unknown source kind has no engine. Callers treat that as an empty success (listing, paths) or
// as kErrorInvalidParameter (recover, preview).
IFileRecoveryParse* CProfessionalRecovery::EngineOf(const FoundFileRecord& record) {
  switch (record.sourceKind) {
    case kSourceQuickNtfs:
    case kSourceQuickFat:
    case kSourceQuickExfat: return quick_.get();
    case kSourceDeepNtfs: return &deepNtfs_;
    case kSourceDeepFat: return &deepFat_;
    case kSourceDeepExfat: return &deepExfat_;
    case kSourceCarved: return &carver_;
    default: return nullptr;
  }
}

// Two passes over the logs. The first registers every quick and deep record. The second adds the
// data extents of visible files that are not deep repeats, which needs every deep record already
// in place. A quick engine that is not store-backed adds nothing.
FoundTwice& CProfessionalRecovery::Twice() {
  if (twice_) return *twice_;
  twice_ = std::make_unique<FoundTwice>();
  FoundTwice& twice = *twice_;
  auto* quick = dynamic_cast<StoreBackedEngine*>(quick_.get());
  StoreBackedEngine* deep[] = {&deepFat_, &deepNtfs_, &deepExfat_};
  // A log that cannot be read leaves its files out: their carved copies show.
  const auto traceUnread = [](int status) {
    if (status != kSuccess) {
      Trace("deep scan", [&] { return "a scan log could not be read for duplicates: " + StatusText(status); });
    }
  };
  if (quick != nullptr) traceUnread(quick->ForEachRecord([&](const FoundFileRecord& record) {
    twice.AddQuick(record);
    return true;
  }));
  for (StoreBackedEngine* engine : deep) {
    traceUnread(engine->ForEachRecord([&](const FoundFileRecord& record) {
      twice.AddDeep(record);
      return true;
    }));
  }
  // The data of every file that is listed, for the carved copies.
  const FoundTwice::DataExtentsOf extentsOf = [this](const FoundFileRecord& record, FoundTwice::Extents& extents) {
    DataExtentsOf(record, extents);
  };
  const auto addData = [&](const FoundFileRecord& record) {
    if (IsVisible(record) && !twice.IsDeepRepeat(record)) twice.AddFileData(record, extentsOf);
    return true;
  };
  if (quick != nullptr) traceUnread(quick->ForEachRecord(addData));
  for (StoreBackedEngine* engine : deep) traceUnread(engine->ForEachRecord(addData));
  return twice;
}

// FAT and exFAT sizes round up to whole sectors. Example: 1000 bytes at 512 bytes per sector is 2
// sectors from the first data sector. When no first data sector is found the extents stay empty.
void CProfessionalRecovery::DataExtentsOf(const FoundFileRecord& record, FoundTwice::Extents& extents) {
  // NTFS files by their runs; FAT and exFAT files from their first cluster
  // on, contiguous, as their recovery reads them.
  extents.clear();
  if (record.sourceKind == kSourceQuickNtfs || record.sourceKind == kSourceDeepNtfs) {
    deepNtfs_.DataExtents(record, extents);
    return;
  }
  uint64_t first = 0;
  const uint64_t size = record.size;
  if (bytesPerSector_ != 0 && FatFirstDataSector(record, bytesPerSector_, first)) {
    extents.emplace_back(first, (size + bytesPerSector_ - 1) / bytesPerSector_);
  }
}

// Rebuilt at each scan, so ShownCount subtracts only the carved copies of this scan's quick files.
// A continued scan counts the copies already in the carver's log.
void CProfessionalRecovery::NoteQuickData() {
  quickData_ = std::make_unique<CarvedDuplicates>();
  carvedCopies_ = 0;
  auto* quick = dynamic_cast<StoreBackedEngine*>(quick_.get());
  if (quick == nullptr) return;
  FoundTwice::Extents extents;
  // What cannot be read here is only counted until the listing leaves it out.
  (void)quick->ForEachRecord([&](const FoundFileRecord& record) {
    if (!IsVisible(record)) return true;
    DataExtentsOf(record, extents);
    for (const auto& [first, count] : extents) quickData_->Add(first, count);
    return true;
  });
  (void)carver_.ForEachRecord([&](const FoundFileRecord& record) {
    if (quickData_->IsDuplicate(record)) ++carvedCopies_;
    return true;
  });
}

bool CProfessionalRecovery::IsRepeat(const FoundFileRecord& record) {
  // A carved record is tested against file-system data; any other record is tested as a deep copy
  // of a quick one.
  if (record.sourceKind == kSourceCarved) return Twice().IsCarvedRepeat(record);
  return Twice().IsDeepRepeat(record);
}

void CProfessionalRecovery::DropRepeats(RecordList& records) {
  records.erase(std::remove_if(records.begin(), records.end(),
                               [this](const FoundFileRecord& record) { return IsRepeat(record); }),
                records.end());
}

int CProfessionalRecovery::ListMerged(const FoundFileRecord& record, int level, RecordList& out) {
  out.clear();
  // Carved records are flat files and have no children.
  if (record.sourceKind == kSourceCarved) return kSuccess;
  IFileRecoveryParse* engine = EngineOf(record);
  if (engine == nullptr) return kSuccess;
  int status = engine->ListChildren(&record, level, out);
  DropRepeats(out);
  if (const FoundFileRecord* twin = Twice().DeepTwinOf(record); twin != nullptr) {
    const FoundFileRecord copy = *twin;  // the map may not move while listing, but stay safe
    RecordList more;
    IFileRecoveryParse* deep = EngineOf(copy);
    const int deepStatus = deep == nullptr ? kSuccess : deep->ListChildren(&copy, level, more);
    // The primary engine's failure wins; the twin's status is used only when the primary
    // succeeded. The list is sorted only when two listings were joined.
    if (status == kSuccess) status = deepStatus;
    DropRepeats(more);
    out.insert(out.end(), more.begin(), more.end());
    SortRecordsForDisplay(out);
  }
  return status;
}

int CProfessionalRecovery::ListChildren(const FoundFileRecord* record, int level, RecordList& out) {
  out.clear();
  if (record != nullptr) return ListMerged(*record, level, out);
  // At the root only level 0 is accepted. Every engine is listed even after one fails, and the
  // first failure is returned.
  if (level != 0) return kErrorInvalidParameter;
  IFileRecoveryParse* engines[] = {quick_.get(), &deepFat_, &deepNtfs_, &deepExfat_, &carver_};
  int result = kSuccess;
  for (IFileRecoveryParse* engine : engines) {
    if (engine == nullptr) continue;
    RecordList part;
    const int status = engine->ListChildren(nullptr, 0, part);
    if (status != kSuccess && result == kSuccess) result = status;
    out.insert(out.end(), part.begin(), part.end());
  }
  DropRepeats(out);
  SortRecordsForDisplay(out);
  return result;
}

int CProfessionalRecovery::CountFiles(const FoundFileRecord* record, int level, int& count) {
  count = 0;
  // A carved record is counted as containing nothing, matching ListMerged.
  if (record == nullptr && level != 0) return kErrorInvalidParameter;
  if (record != nullptr && record->sourceKind == kSourceCarved) return kSuccess;
  // Counted over the merged listing, so that a count says what a listing shows.
  struct Folder {
    bool isRoot;
    FoundFileRecord record;
    int level;
  };
  std::vector<Folder> pending;
  pending.push_back(record == nullptr ? Folder{true, {}, 0} : Folder{false, *record, level});
  // A folder is walked only once for its kind, level and entry key, so folders that a listing
  // shows more than once, or that lead back to each other, neither loop forever nor count twice.
  std::set<std::tuple<int32_t, int, int32_t>> seen;
  int result = kSuccess;
  while (!pending.empty()) {
    const Folder folder = pending.back();
    pending.pop_back();
    RecordList children;
    const int status = ListChildren(folder.isRoot ? nullptr : &folder.record, folder.level, children);
    if (status != kSuccess && result == kSuccess) result = status;
    // Root children are level 1; otherwise each level is one below its parent.
    const int childLevel = folder.isRoot ? 1 : folder.level + 1;
    for (const FoundFileRecord& child : children) {
      if (child.isDirectory == 0) {
        // The count stops at INT32_MAX instead of overflowing.
        if (count < INT32_MAX) ++count;
      } else if (seen.insert({int32_t{child.sourceKind}, childLevel, int32_t{child.entryKey}}).second) {
        pending.push_back(Folder{false, child, childLevel});
      }
    }
  }
  return result;
}

// A raw sum over the logs: repeats and carved copies are included, unlike the listing.
uint64_t CProfessionalRecovery::GetRecordCount() {
  uint64_t count = deepFat_.GetRecordCount() + deepNtfs_.GetRecordCount() + deepExfat_.GetRecordCount() +
                   carver_.GetRecordCount();
  if (quick_) count += quick_->GetRecordCount();
  return count;
}

int CProfessionalRecovery::GetFullPath(const FoundFileRecord& record, std::string& path) {
  path.clear();
  if (record.sourceKind == kSourceCarved) return kSuccess;
  IFileRecoveryParse* engine = EngineOf(record);
  return engine == nullptr ? kSuccess : engine->GetFullPath(record, path);
}

// Each record is recovered by the engine whose log it came from.
int CProfessionalRecovery::Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) {
  IFileRecoveryParse* engine = EngineOf(record);
  return engine == nullptr ? kErrorInvalidParameter : engine->Recover(record, destination, rootDepth);
}

int CProfessionalRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                             uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  IFileRecoveryParse* engine = EngineOf(record);
  if (engine == nullptr) return kErrorInvalidParameter;
  return engine->ExtractForPreview(record, filePath, buffer, byteCount, callback, context);
}

int CProfessionalRecovery::SetSearchCallback(SearchProgressCallback callback, void* context) {
  searchCallback_ = callback;
  searchContext_ = context;
  if (quick_) quick_->SetSearchCallback(callback, context);
  deepFat_.SetSearchCallback(callback, context);
  deepNtfs_.SetSearchCallback(callback, context);
  deepExfat_.SetSearchCallback(callback, context);
  carver_.SetSearchCallback(callback, context);
  // Always succeeds; the engines' answers are not checked.
  return 0;
}

int CProfessionalRecovery::SearchByExtensions(const std::string& pattern, RecordList& out) {
  out.clear();
  RecordList part;
  IFileRecoveryParse* engines[] = {quick_.get(), &deepFat_, &deepNtfs_, &deepExfat_, &carver_};
  for (IFileRecoveryParse* engine : engines) {
    if (engine == nullptr) continue;
    engine->SearchByExtensions(pattern, part);
    DropRepeats(part);
    out.insert(out.end(), part.begin(), part.end());
  }
  SortRecordsForDisplay(out);
  // Returns kStatusRan whatever the engines' searches returned.
  return kStatusRan;
}

}  // namespace pictorix
