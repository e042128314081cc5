#include "engine/Extraction.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/FileCategory.h"
#include "engine/RecordTimes.h"
#include "engine/RecoveryPaths.h"
#include "engine/SafeFileWrite.h"
#include "engine/ScanHistory.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// Takes one piece of a record's data, `offset` bytes from its start; 0 or the
// failure that stops the copy.
using DataSink = std::function<int(uint64_t offset, const uint8_t* data, size_t length)>;
// Hears the copy's progress: (percent, status); a non-zero answer stops it.
using CopyReport = std::function<int(int percent, int status)>;

// Whether an empty record is reported once, at 100: a preview waits for it;
// writing an empty file is over before anyone could watch.
enum class EmptyRecord { kReported, kSilent };

// Opens `record` on `reader` and hands everything it delivers to `sink`,
// reporting after each piece; at the end a failure is reported once more
// with percent 100.
int CopyRecordData(RecordReader& reader, const FoundFileRecord& record, uint64_t limit, const DataSink& sink,
                   const CopyReport& report, EmptyRecord empty) {
  int status = reader.Open(record, limit);
  uint64_t copied = 0;
  while (status == kSuccess && !reader.Done()) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    status = reader.ReadNext(data, length);
    if (status != kSuccess) break;
    // A reader that delivers nothing before its end would never finish.
    if (length == 0 || length > reader.Total() - copied) {
      status = kErrorHandleEof;
      break;
    }
    status = sink(copied, data, length);
    if (status != kSuccess) break;
    copied += length;
    if (const int answer = report(ProgressPercent(copied, reader.Total()), kSuccess); answer != 0) status = answer;
  }
  if (status == kSuccess && reader.Total() == 0 && empty == EmptyRecord::kReported) return report(100, kSuccess);
  if (status > 0) report(100, status);
  return status;
}

int CopyRecordToFile(RecordReader& reader, const FoundFileRecord& record, PlatformFile& out,
                     const CopyReport& report, EmptyRecord empty) {
  return CopyRecordData(
      reader, record, record.size,
      [&out](uint64_t offset, const uint8_t* data, size_t length) { return out.WriteAt(offset, data, length); },
      report, empty);
}

// The folder part of `path`, or "" when it has none.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash != std::string::npos && slash > 0 ? path.substr(0, slash) : std::string();
}

// Writes the contents of the folder `folder` (already created as
// `destination`) through the guarded tree walk.
int ExtractFolder(RecordReader& reader, const FolderLister& list, const FoundFileRecord& folder,
                  const std::string& destination, int childLevel, ExtractProgressCallback callback, void* context) {
  FolderTimesAfterContents folderTimes;
  folderTimes.Add(destination, folder);
  int failure = kSuccess;
  // A failure that leaves the destination unable to take anything more ends
  // the folder at once instead of failing every file after it.
  auto stopsAll = [&destination](int status) { return DestinationFailureOf(status, destination) != 0; };
  const FoundTreeVisit visit = [&](FoundTreeItem& item) {
    const FoundFileRecord& record = item.record;
    std::string path = FreeChildPath(item.parentPlace, SafePathComponent(RecordName(record)));
    if (record.isDirectory != 0) {
      const int created = EnsureDirectory(path);
      if (created != kSuccess) {
        // Its contents cannot be written: the folder is not whole.
        failure = created;
        item.enter = false;
        return stopsAll(created) ? created : kSuccess;
      }
      folderTimes.Add(path, record);
      item.place = std::move(path);
      return kSuccess;
    }
    const std::string shown = path;
    const int written = WriteThenPublish(path, [&](const std::string& temporary) {
      return WriteRecordFile(reader, record, temporary, shown, callback, context);
    });
    if (written == kSuccess) {
      static_cast<void>(ApplyRecordTimes(record, path));  // times are a nicety; the file is whole
      return kSuccess;
    }
    if (written == kUserCancel || stopsAll(written)) return written;
    failure = written;
    return kSuccess;
  };
  const int walked = WalkFoundTree(list, FoundTreeStart{&folder, childLevel, destination}, visit);
  folderTimes.Apply();
  if (walked == kUserCancel || (walked != kSuccess && stopsAll(walked))) return walked;
  // A file or subfolder that failed, else a folder that could not be listed.
  return failure != kSuccess ? failure : walked;
}

}  // namespace

int ProgressPercent(uint64_t done, uint64_t total) {
  return total == 0 ? 100 : static_cast<int>(std::min<uint64_t>(done, total) * 100 / total);
}

int WriteRecordFile(RecordReader& reader, const FoundFileRecord& record, const std::string& path,
                    const std::string& shownPath, ExtractProgressCallback callback, void* context) {
  PlatformFile out;
  const int opened = out.Open(path, FileMode::kWriteCreateTruncate);
  if (opened != kSuccess) return opened;
  return CopyRecordToFile(
      reader, record, out,
      [&](int percent, int status) {
        return callback != nullptr ? callback(context, percent, 100, status, shownPath) : 0;
      },
      EmptyRecord::kSilent);
}

int ExtractRecord(RecordReader& reader, const FolderLister& list, const FoundFileRecord& record,
                  const std::string& destination, int childLevel, ExtractProgressCallback callback, void* context) {
  if (destination.empty()) return kErrorInvalidParameter;
  if (record.isDirectory != 0) {
    const int created = EnsureDirectory(destination);
    if (created != kSuccess) return created;
    return ExtractFolder(reader, list, record, destination, childLevel, callback, context);
  }
  if (const std::string folder = ParentOf(destination); !folder.empty()) {
    const int created = EnsureDirectory(folder);
    if (created != kSuccess) return created;
  }
  return WriteRecordFile(reader, record, destination, destination, callback, context);
}

int ExtractRecordForPreview(RecordReader& reader, const FoundFileRecord& record, std::string& filePath,
                            uint8_t* buffer, uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  filePath.clear();
  const uint32_t capacity = byteCount;
  byteCount = 0;
  const CopyReport report = [&](int percent, int status) {
    return callback != nullptr ? callback(context, percent, status) : 0;
  };
  const PreviewTarget target = PreviewTargetOf(ExtensionOf(RecordName(record)));

  if (target == PreviewTarget::kMemory) {
    if (buffer == nullptr && capacity > 0) return kErrorInvalidParameter;
    return CopyRecordData(
        reader, record, capacity,
        [&](uint64_t offset, const uint8_t* data, size_t length) {
          std::memcpy(buffer + offset, data, length);
          byteCount = static_cast<uint32_t>(offset + length);
          return kSuccess;
        },
        report, EmptyRecord::kReported);
  }

  const std::string folder = ScanHistory::DefaultScanLogFolder();
  const std::string path = JoinPath(folder, PreviewFileName(target));
  if (path.size() > kMaxPathBytes) return kErrorFilenameTooLong;
  int status = EnsureDirectory(folder);
  if (status != kSuccess) return status;
  static_cast<void>(RemoveFile(path));  // the last preview's file; opening it emptied would do as well
  PlatformFile out;
  status = out.Open(path, FileMode::kWriteCreateTruncate);
  if (status != kSuccess) return status;
  filePath = path;
  status = CopyRecordToFile(reader, record, out, report, EmptyRecord::kReported);
  out.Close();
  if (status != kSuccess) {
    static_cast<void>(RemoveFile(path));
    filePath.clear();
  }
  return status;
}

int PreviewRefused(std::string& filePath, uint32_t& byteCount, int status) {
  filePath.clear();
  byteCount = 0;
  return status;
}

}  // namespace pictorix
