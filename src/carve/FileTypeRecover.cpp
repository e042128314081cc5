// CFileTypeRecovery: writing a carved file out (recovery) and reading it for
// the preview. A carved file is its size in bytes read from its first sector
// on.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carve/CFileTypeRecovery.h"
#include "engine/FileCategory.h"
#include "engine/ScanHistory.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

constexpr size_t kCopyBlockBytes = 65536;
// Longest path the platform opens.
constexpr size_t kMaxPathBytes = 4095;

int Percent(uint64_t done, uint64_t total) { return total == 0 ? 100 : static_cast<int>(done * 100 / total); }

}  // namespace

template <typename Sink, typename OnBlock>
int CFileTypeRecovery::CopyRecordBytes(const FoundFileRecord& record, uint64_t limit, Sink&& sink,
                                       OnBlock&& onBlock) {
  const uint32_t sectorSize = sectorSize_;
  if (sectorSize < CarveState::kMinSectorSize || sectorSize > CarveState::kMaxSectorSize) {
    return kErrorInvalidParameter;
  }
  std::vector<uint8_t> block(kCopyBlockBytes);
  const uint32_t sectorsPerBlock = static_cast<uint32_t>(kCopyBlockBytes / sectorSize);
  uint64_t copied = 0;
  uint64_t sector = record.entrySector;
  while (copied < limit) {
    const uint64_t left = limit - copied;
    const uint64_t sectorsLeft = (left + sectorSize - 1) / sectorSize;
    const auto sectors = static_cast<uint32_t>(std::min<uint64_t>(sectorsPerBlock, sectorsLeft));
    uint32_t got = 0;
    source_.ReadSectors(block.data(), sectors, sector, sectorSize, got);
    if (got == 0) return kErrorReadFault;
    const auto bytes = static_cast<size_t>(std::min<uint64_t>(uint64_t{got} * sectorSize, left));
    int status = sink(block.data(), bytes);
    if (status != kSuccess) return status;
    copied += bytes;
    sector += got;
    status = onBlock(copied);
    if (status != 0) return status;
  }
  return kSuccess;
}

int CFileTypeRecovery::Recover(const FoundFileRecord& record, const std::string& destination, int /*rootDepth*/) {
  if (!source_.IsOpen()) return kErrorInvalidHandle;
  if (destination.empty() || record.isDirectory != 0) return kErrorInvalidParameter;
  if (const size_t slash = destination.rfind('/'); slash != std::string::npos && slash > 0) {
    const int status = EnsureDirectory(destination.substr(0, slash));
    if (status != kSuccess) return status;
  }
  auto report = [&](int percent, int status) {
    return extractCallback_ != nullptr ? extractCallback_(callbackContext_, percent, 100, status, destination) : 0;
  };
  // An existing file is emptied first: no stale tail of an older file stays.
  PlatformFile out;
  int status = out.Open(destination, FileMode::kWriteCreateTruncate);
  if (status != kSuccess) return status;
  if (record.size == 0) return report(100, kSuccess);

  uint64_t written = 0;
  status = CopyRecordBytes(
      record, record.size,
      [&](const uint8_t* data, size_t length) {
        const int writeStatus = out.WriteAt(written, data, length);
        if (writeStatus == kSuccess) written += length;
        return writeStatus;
      },
      [&](uint64_t copied) { return report(Percent(copied, record.size), kSuccess); });
  if (status > 0) report(100, status);
  return status;
}

int CFileTypeRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                         uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  filePath.clear();
  const uint32_t capacity = byteCount;
  byteCount = 0;
  if (!source_.IsOpen()) return kErrorInvalidHandle;
  auto report = [&](int percent, int status) { return callback != nullptr ? callback(context, percent, status) : 0; };
  const PreviewTarget target = PreviewTargetOf(ExtensionOf(RecordName(record)));

  if (target == PreviewTarget::kMemory) {
    if (buffer == nullptr && capacity > 0) return kErrorInvalidParameter;
    const uint64_t size = record.size;
    const uint64_t limit = std::min<uint64_t>(size, capacity);
    if (limit == 0) return report(100, kSuccess);
    const int status = CopyRecordBytes(
        record, limit,
        [&](const uint8_t* data, size_t length) {
          std::memcpy(buffer + byteCount, data, length);
          byteCount += static_cast<uint32_t>(length);
          return kSuccess;
        },
        [&](uint64_t copied) { return report(Percent(copied, record.size), kSuccess); });
    if (status > 0) report(100, status);
    return status;
  }

  const std::string folder = ScanHistory::DefaultScanLogFolder();
  int status = EnsureDirectory(folder);
  if (status != kSuccess) return status;
  const std::string path = JoinPath(folder, PreviewFileName(target));
  if (path.size() > kMaxPathBytes) return kErrorFilenameTooLong;
  RemoveFile(path);
  PlatformFile out;
  status = out.Open(path, FileMode::kWriteCreateTruncate);
  if (status != kSuccess) return status;
  filePath = path;
  uint64_t written = 0;
  if (record.size == 0) {
    status = report(100, kSuccess);
  } else {
    status = CopyRecordBytes(
        record, record.size,
        [&](const uint8_t* data, size_t length) {
          const int writeStatus = out.WriteAt(written, data, length);
          if (writeStatus == kSuccess) written += length;
          return writeStatus;
        },
        [&](uint64_t copied) { return report(Percent(copied, record.size), kSuccess); });
  }
  if (status > 0) report(100, status);
  out.Close();
  if (status != kSuccess) {
    RemoveFile(path);
    filePath.clear();
  }
  return status;
}

}  // namespace pictorix
