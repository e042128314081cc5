#include "ntfs/NtfsExtraction.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "engine/FileCategory.h"
#include "engine/RecordTimes.h"
#include "engine/RecoveryPaths.h"
#include "engine/ScanHistory.h"
#include "ntfs/NtfsFileReader.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix::ntfs {
namespace {

// Levels a folder recovery descends at most: deeper than any found tree.
constexpr int kMaxRecoveryDepth = 4096;
// Longest preview path the callers' 260-unit buffers take.
constexpr size_t kMaxPreviewPath = 260;

int Percent(uint64_t done, uint64_t total) { return total == 0 ? 100 : static_cast<int>(done * 100 / total); }

}  // namespace

int WriteFoundFile(const NtfsVolume& volume, const FoundFileRecord& record, const std::string& path,
                   ExtractProgressCallback callback, void* context) {
  auto report = [&](int percent, int status) {
    return callback != nullptr ? callback(context, percent, 100, status, path) : 0;
  };
  PlatformFile out;
  int status = out.Open(path, FileMode::kWriteCreateTruncate);
  if (status != kSuccess) return status;
  NtfsFileReader reader(volume);
  status = reader.Open(record, record.size);
  if (status == kSuccess && reader.IsResident()) {
    // Resident data come whole from the record: one write, one report.
    while (status == kSuccess && !reader.Done()) {
      const uint8_t* data = nullptr;
      size_t length = 0;
      status = reader.ReadNext(data, length);
      if (status == kSuccess) status = out.WriteAt(reader.Delivered() - length, data, length);
    }
    const int answer = report(100, status);
    if (status == kSuccess) status = answer;
    return status;
  }
  while (status == kSuccess && !reader.Done()) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    status = reader.ReadNext(data, length);
    if (status != kSuccess) break;
    status = out.WriteAt(reader.Delivered() - length, data, length);
    if (status != kSuccess) break;
    const int answer = report(Percent(reader.Delivered(), reader.Total()), kSuccess);
    if (answer != 0) status = answer;
  }
  if (status > 0) report(100, status);
  return status;
}

int WriteFoundFolder(const NtfsVolume& volume, const FoundFileRecord& folder, int childLevel,
                     const std::string& destination, const ListFolder& list, ExtractProgressCallback callback,
                     void* context) {
  const VolumeOfRecord volumeOf = [&volume](const FoundFileRecord&, const NtfsVolume*& of) {
    of = &volume;
    return kSuccess;
  };
  return WriteFoundFolder(volumeOf, folder, childLevel, destination, list, callback, context);
}

int WriteFoundFolder(const VolumeOfRecord& volumeOf, const FoundFileRecord& folder, int childLevel,
                     const std::string& destination, const ListFolder& list, ExtractProgressCallback callback,
                     void* context) {
  int status = EnsureDirectory(destination);
  if (status != kSuccess) return status;
  struct Pending {
    FoundFileRecord folder;
    std::string path;
    int childLevel;
  };
  std::deque<Pending> queue;
  // Fields of the packed records are copied before use by reference.
  const int32_t folderNumber = folder.recordNumber;
  std::unordered_set<int32_t> visited{folderNumber};
  queue.push_back(Pending{folder, destination, childLevel});
  FolderTimesAfterContents folderTimes;
  folderTimes.Add(destination, folder);
  int result = kSuccess;
  while (!queue.empty()) {
    Pending current = std::move(queue.front());
    queue.pop_front();
    RecordList children;
    status = list(current.folder, current.childLevel, children);
    if (status != kSuccess) {
      result = status;
      continue;
    }
    for (const FoundFileRecord& child : children) {
      // Every name from the disk becomes one safe component, numbered when
      // taken, so nothing lands outside the destination or overwrites a
      // file recovered before it.
      const std::string path = FreeChildPath(current.path, SafePathComponent(RecordName(child)));
      if (child.isDirectory != 0) {
        // A folder met twice (a damaged log) or too deep is not entered again.
        const int32_t childNumber = child.recordNumber;
        if (!visited.insert(childNumber).second ||
            current.childLevel - childLevel >= kMaxRecoveryDepth) {
          continue;
        }
        EnsureDirectory(path);
        folderTimes.Add(path, child);
        queue.push_back(Pending{child, path, current.childLevel + 1});
        continue;
      }
      const NtfsVolume* volume = nullptr;
      status = volumeOf(child, volume);
      if (status == kSuccess) status = WriteFoundFile(*volume, child, path, callback, context);
      if (status == kSuccess) ApplyRecordTimes(child, path);
      if (status == kUserCancel) {
        folderTimes.Apply();
        return status;
      }
      if (status != kSuccess) result = status;
    }
  }
  folderTimes.Apply();
  return result;
}

int ChildLevelInLog(const ScanLogStore& store, const FoundFileRecord& folder) {
  const int32_t recordNumber = folder.recordNumber;  // a copy: the record is packed
  for (const auto& [key, numbers] : store.Relations()) {
    if (std::find(numbers.begin(), numbers.end(), recordNumber) != numbers.end()) return RelationLevel(key) + 1;
  }
  return -1;
}

int ExtractPreview(const NtfsVolume& volume, const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                   uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  filePath.clear();
  const uint64_t capacity = buffer != nullptr ? byteCount : 0;
  byteCount = 0;
  auto report = [&](int percent, int status) { return callback != nullptr ? callback(context, percent, status) : 0; };

  const PreviewTarget target = PreviewTargetOf(ExtensionOf(RecordName(record)));
  std::string tempPath;
  if (target != PreviewTarget::kMemory) {
    const std::string folder = ScanHistory::DefaultScanLogFolder();
    EnsureDirectory(folder);
    tempPath = JoinPath(folder, PreviewFileName(target));
    if (tempPath.size() >= kMaxPreviewPath) tempPath.clear();  // falls back to the buffer
  }
  const bool toFile = !tempPath.empty();
  const uint64_t size = record.size;
  const uint64_t total = toFile ? size : std::min(size, capacity);

  NtfsFileReader reader(volume);
  int status = reader.Open(record, total);
  PlatformFile out;
  if (status == kSuccess && toFile) {
    RemoveFile(tempPath);
    status = out.Open(tempPath, FileMode::kWriteCreateTruncate);
    if (status != kSuccess) return status;
    filePath = tempPath;
  }
  uint64_t copied = 0;
  while (status == kSuccess && !reader.Done()) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    status = reader.ReadNext(data, length);
    if (status != kSuccess) break;
    if (toFile) {
      status = out.WriteAt(copied, data, length);
      if (status != kSuccess) break;
    } else {
      std::memcpy(buffer + copied, data, length);
    }
    copied += length;
    const int answer = report(Percent(copied, total), kSuccess);
    if (answer != 0) status = answer;
  }
  if (status == kSuccess && total == 0) report(100, kSuccess);
  if (status > 0) report(100, status);
  if (toFile && out.IsOpen()) {
    out.Close();
    if (status != kSuccess) {
      RemoveFile(tempPath);
      filePath.clear();
    }
  }
  if (!toFile) byteCount = static_cast<uint32_t>(copied);
  return status;
}

}  // namespace pictorix::ntfs
