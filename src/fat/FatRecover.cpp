/*
 * Writes found FAT records to disk for recovery and preview. A single file goes through
 * WriteFileRecord. A folder is walked breadth-first through the caller's child lister, which
 * creates subfolders and writes each file under a free name; folder times are set only after their
 * contents are written. Preview either fills the caller's memory buffer or writes a temporary
 * file, depending on the extension. Every copy loop reports progress to an optional callback, and
 * a non-zero answer from it ends the copy with that answer as the status.
 */
#include "fat/FatRecover.h"

#include <deque>
#include <unordered_set>
#include <utility>

#include "engine/FileCategory.h"
#include "engine/ScanHistory.h"
#include "engine/RecordTimes.h"
#include "engine/RecoveryPaths.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// A zero total counts as finished; 512 of 2048 bytes gives 25.
int Percent(uint64_t done, uint64_t total) { return total == 0 ? 100 : static_cast<int>(done * 100 / total); }

// Writes one file record to `path` (created, or emptied when it exists).
int WriteFileRecord(const FatExtraction& extraction, const FoundFileRecord& record, const std::string& path) {
  auto report = [&](int percent, int status) {
    return extraction.callback != nullptr ? extraction.callback(extraction.context, percent, 100, status, path) : 0;
  };
  const FatClusterOrder order = extraction.orderOf ? extraction.orderOf(record) : extraction.order;
  FatFileReader reader(extraction.volume, record, record.size, order);
  int status = reader.Check();
  PlatformFile out;
  if (status == kSuccess) status = out.Open(path, FileMode::kWriteCreateTruncate);
  // An empty file is still created and is reported as complete.
  if (status == kSuccess && reader.Total() == 0) return report(100, kSuccess);
  uint64_t written = 0;
  while (status == kSuccess && !reader.Done()) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    status = reader.ReadNext(data, length);
    if (status != kSuccess) break;
    status = out.WriteAt(written, data, length);
    if (status != kSuccess) break;
    written += length;
    const int answer = report(Percent(written, reader.Total()), kSuccess);
    if (answer != 0) status = answer;
  }
  // A final status above zero is passed to the callback once more, at 100 percent.
  if (status > 0) report(100, status);
  return status;
}

}  // namespace

int RecoverFatRecord(const FatExtraction& extraction, const FoundFileRecord& record, const std::string& destination,
                     int rootDepth, const FatChildLister& listChildren) {
  if (destination.empty()) return kErrorInvalidParameter;
  if (record.isDirectory == 0) {
    if (const size_t slash = destination.rfind('/'); slash != std::string::npos && slash > 0) {
      int status = EnsureDirectory(destination.substr(0, slash));
      if (status != kSuccess) return status;
    }
    return WriteFileRecord(extraction, record, destination);
  }

  int status = EnsureDirectory(destination);
  if (status != kSuccess) return status;
  // Breadth-first over the found tree. Child names come from the disk: each
  // becomes one safe component, numbered when the name is taken, so nothing
  // is written outside `destination` and no found file overwrites another.
  std::deque<std::pair<FoundFileRecord, std::string>> pending;
  // Folders are tracked by entryKey, so a folder listed twice, or found under its own subtree, is
  // created but walked only once.
  std::unordered_set<int32_t> visited{int32_t{record.entryKey}};
  pending.emplace_back(record, destination);
  FolderTimesAfterContents folderTimes;
  folderTimes.Add(destination, record);
  while (!pending.empty()) {
    auto [folder, folderPath] = std::move(pending.front());
    pending.pop_front();
    RecordList children;
    // For example, a folder path with four separators and rootDepth 2 asks the lister for level 2.
    const int level = CountPathSeparators(folderPath) - rootDepth;
    // A folder whose children cannot be listed is skipped without changing the status.
    if (listChildren(folder, level, children) != kSuccess) continue;
    for (const FoundFileRecord& child : children) {
      const std::string name = SafePathComponent(RecordName(child));
      if (child.isDirectory != 0) {
        std::string path = JoinPath(folderPath, name);
        // When a plain file already holds the name, the folder gets a free name instead.
        if (PathExists(path) && !IsDirectory(path)) path = FreeChildPath(folderPath, name);
        int created = EnsureDirectory(path);
        // A folder that cannot be created leaves its subtree unvisited; the failure becomes the
        // returned status.
        if (created != kSuccess) {
          status = created;
          continue;
        }
        if (visited.insert(int32_t{child.entryKey}).second) {
          pending.emplace_back(child, path);
          folderTimes.Add(path, child);
        }
        continue;
      }
      const std::string path = FreeChildPath(folderPath, name);
      const int written = WriteFileRecord(extraction, child, path);
      if (written == kSuccess) ApplyRecordTimes(child, path);
      // Cancelling stops at once, but the times of every folder queued so far are still set first.
      if (written == kUserCancel) {
        folderTimes.Apply();
        return written;
      }
      // Other failures are kept and the walk goes on, so the last failure is the one returned.
      if (written != kSuccess) status = written;
    }
  }
  // Applied last because writing into a folder changes its times.
  folderTimes.Apply();
  return status;
}

int PreviewFatRecord(FatVolume& volume, FatClusterOrder order, const FoundFileRecord& record, std::string& filePath,
                     uint8_t* buffer, uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  filePath.clear();
  // byteCount carries the buffer capacity in and the number of bytes delivered out; the reader's
  // limit keeps the copy within that capacity.
  const uint32_t capacity = byteCount;
  byteCount = 0;
  auto report = [&](int percent, int status) { return callback != nullptr ? callback(context, percent, status) : 0; };
  const PreviewTarget target = PreviewTargetOf(ExtensionOf(RecordName(record)));

  if (target == PreviewTarget::kMemory) {
    // A null buffer is allowed only with capacity 0, when nothing is copied.
    if (buffer == nullptr && capacity > 0) return kErrorInvalidParameter;
    FatFileReader reader(volume, record, capacity, order);
    int status = reader.Check();
    if (status == kSuccess && reader.Total() == 0) {
      const int answer = report(100, kSuccess);
      return answer;
    }
    while (status == kSuccess && !reader.Done()) {
      const uint8_t* data = nullptr;
      size_t length = 0;
      status = reader.ReadNext(data, length);
      if (status != kSuccess || length == 0) break;
      std::copy(data, data + length, buffer + byteCount);
      byteCount += static_cast<uint32_t>(length);
      const int answer = report(Percent(byteCount, reader.Total()), kSuccess);
      if (answer != 0) status = answer;
    }
    if (status > 0) report(100, status);
    return status;
  }

  const std::string folder = ScanHistory::DefaultScanLogFolder();
  int status = EnsureDirectory(folder);
  if (status != kSuccess) return status;
  const std::string path = JoinPath(folder, PreviewFileName(target));
  RemoveFile(path);
  PlatformFile out;
  status = out.Open(path, FileMode::kWriteCreateTruncate);
  if (status != kSuccess) return status;
  filePath = path;
  FatFileReader reader(volume, record, record.size, order);
  status = reader.Check();
  uint64_t written = 0;
  // For an empty file the callback's answer becomes the status, and a non-zero answer discards the
  // file.
  if (status == kSuccess && reader.Total() == 0) status = report(100, kSuccess);
  while (status == kSuccess && !reader.Done()) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    status = reader.ReadNext(data, length);
    if (status != kSuccess) break;
    status = out.WriteAt(written, data, length);
    if (status != kSuccess) break;
    written += length;
    const int answer = report(Percent(written, reader.Total()), kSuccess);
    if (answer != 0) status = answer;
  }
  if (status > 0) report(100, status);
  out.Close();
  // On any failure or cancel, the partial preview file is removed and no path is returned.
  if (status != kSuccess) {
    RemoveFile(path);
    filePath.clear();
  }
  return status;
}

}  // namespace pictorix
