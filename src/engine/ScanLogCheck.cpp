/*
 * Writes, reads and enforces the check file of a scan log, which holds the length and checksum of
 * its record, relation and folder-name files. VerifyScanLog re-hashes the files against that check
 * file. It then makes sure every record number in the relation and folder-name files lies among
 * the checked records. A log that passes is cached in a process-wide, mutex-guarded map with a
 * stamp of its files' sizes and write times, so an unchanged log is not hashed twice.
 */
#include "engine/ScanLogCheck.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "engine/ContentHash.h"
#include "engine/FoundFileRecord.h"
#include "engine/ScanLogStore.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// First line of every check file; ReadScanLogCheck refuses a file whose first line differs in any
// character, so changing it makes every existing check file count as damaged.
constexpr const char* kCheckHeader = "pictorix scan log check 1";
constexpr size_t kHashBlockBytes = 1 << 20;

bool EndsWith(const std::string& text, const char* suffix) {
  const std::string tail = suffix;
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Length and checksum of the first `limit` bytes of a file (all of it when
// it is shorter); false when it cannot be read.
bool HashFile(const std::string& path, uint64_t limit, uint64_t& bytes, uint64_t& hash) {
  bytes = 0;
  hash = kContentHashStart;
  PlatformFile file;
  if (file.Open(path, FileMode::kReadOnly) != kSuccess) return false;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kHashBlockBytes]);
  if (!block) return false;
  // The loop ends at `limit` or at the first read that returns no bytes; `bytes` then tells how
  // much was hashed, which callers compare with what they expected to tell a short file from a
  // full one.
  while (bytes < limit) {
    size_t got = 0;
    const auto want = static_cast<size_t>(std::min<uint64_t>(kHashBlockBytes, limit - bytes));
    if (file.ReadAt(bytes, block.get(), want, got) != kSuccess) return false;
    if (got == 0) break;
    hash = ContentHash(hash, block.get(), got);
    bytes += got;
  }
  return true;
}

bool ReadSmallFile(const std::string& path, std::string& text) {
  text.clear();
  PlatformFile file;
  uint64_t size = 0;
  if (file.Open(path, FileMode::kReadOnly) != kSuccess || file.GetSize(size) != kSuccess) return false;
  text.resize(static_cast<size_t>(size));
  size_t got = 0;
  if (file.ReadAt(0, text.data(), text.size(), got) != kSuccess) return false;
  text.resize(got);
  return true;
}

std::string CheckOfFile(const std::string& path, uint64_t expectedBytes, uint64_t expectedHash, const char* what) {
  uint64_t bytes = 0, hash = 0;
  // A missing file passes only when the check expects 0 bytes for it, as when the folder-name file
  // was not open when the check was written.
  if (!PathExists(path)) return expectedBytes == 0 ? "" : std::string(what) + " is missing";
  // Hashed to its end (limit UINT64_MAX), so bytes added past the checked length also fail:
  // relation and folder-name files must match exactly.
  if (!HashFile(path, UINT64_MAX, bytes, hash)) return std::string(what) + " cannot be read";
  if (bytes != expectedBytes) {
    return std::string(what) + " holds " + std::to_string(bytes) + " bytes instead of " + std::to_string(expectedBytes);
  }
  if (hash != expectedHash) return std::string(what) + " does not match its checksum";
  return {};
}

}  // namespace

// Puts the check file beside the record file, hidden by a leading dot: "job/Fast_1" gives
// "job/.Fast_1.check", and a bare "Fast_1" gives ".Fast_1.check".
std::string ScanLogCheckPath(const std::string& recordPath) {
  const size_t slash = recordPath.rfind('/');
  if (slash == std::string::npos) return "." + recordPath + ".check";
  return recordPath.substr(0, slash + 1) + "." + recordPath.substr(slash + 1) + ".check";
}

// Four lines: the header, then "records", "relation" and "dirinfo", each with a decimal byte count
// and a 16-digit upper-case hex checksum.
int WriteScanLogCheck(const std::string& recordPath, const ScanLogCheck& check) {
  char text[512];
  std::snprintf(text, sizeof text,
                "%s\nrecords %" PRIu64 " %016" PRIX64 "\nrelation %" PRIu64 " %016" PRIX64 "\ndirinfo %" PRIu64
                " %016" PRIX64 "\n",
                kCheckHeader, check.recordBytes, check.recordHash, check.relationBytes, check.relationHash,
                check.dirInfoBytes, check.dirInfoHash);
  return ReplaceFileContents(ScanLogCheckPath(recordPath), text);
}

int ReadScanLogCheck(const std::string& recordPath, ScanLogCheck& check) {
  check = {};
  const std::string path = ScanLogCheckPath(recordPath);
  if (!PathExists(path)) return kErrorFileNotFound;
  std::string text;
  if (!ReadSmallFile(path, text) || text.size() > 4096) return kErrorInvalidData;
  char header[64] = {};
  const int fields = std::sscanf(text.c_str(),
                                 "%63[^\n]\nrecords %" SCNu64 " %" SCNx64 "\nrelation %" SCNu64 " %" SCNx64
                                 "\ndirinfo %" SCNu64 " %" SCNx64,
                                 header, &check.recordBytes, &check.recordHash, &check.relationBytes,
                                 &check.relationHash, &check.dirInfoBytes, &check.dirInfoHash);
  // All seven fields must parse and the header must match; byte counts that are not whole records
  // or whole folder-name entries cannot come from a flush, so they also mark the file damaged.
  if (fields != 7 || std::string(header) != kCheckHeader || check.recordBytes % kRecordSize != 0 ||
      check.dirInfoBytes % sizeof(DirInfoEntry) != 0) {
    return kErrorInvalidData;
  }
  return kSuccess;
}

namespace {

// Sizes and write times of a log's files; a log whose files keep them was
// not written since it was last checked.
// Only files left alone for a while get one: write times are kept in
// steps of a few milliseconds, so a file written again right after it was
// checked may keep its old time.
std::string StampOfLog(const std::string& recordPath) {
  // `settled` is the current time less two seconds, in file time; a file written more recently
  // gets no stamp, because its write time may not yet differ from the one it had before its last
  // change.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const uint64_t settled = FileTimeFromUnix(std::chrono::duration_cast<std::chrono::seconds>(now).count() - 2, 0);
  std::string stamp;
  for (const std::string& path : {recordPath, recordPath + "_Relation", recordPath + "_DirInfo",
                                  ScanLogCheckPath(recordPath)}) {
    uint64_t size = 0, time = 0;
    if (GetFileSizeAndTime(path, size, time) != kSuccess) size = time = UINT64_MAX;
    // One recently written file leaves the whole log without a stamp, which makes VerifyScanLog
    // check it in full.
    if (time != UINT64_MAX && time >= settled) return {};
    stamp += std::to_string(size) + "/" + std::to_string(time) + ";";
  }
  return stamp;
}

// Logs that checked out in this process, with their stamps: finding a kept
// scan and then opening its logs checks each log once, not twice.
struct CheckedLogs {
  std::mutex lock;
  std::map<std::string, std::string> stamps;
};

CheckedLogs& Checked() {
  static CheckedLogs checked;
  return checked;
}

std::string VerifyScanLogFiles(const std::string& recordPath);

}  // namespace

std::string VerifyScanLog(const std::string& recordPath) {
  const std::string stamp = StampOfLog(recordPath);
  CheckedLogs& checked = Checked();
  {
    std::lock_guard<std::mutex> hold(checked.lock);
    const auto found = checked.stamps.find(recordPath);
    // A cached result counts only when the stamp is non-empty and equal to the stored one; an
    // unsettled log, or one whose sizes or times changed, is verified again.
    if (!stamp.empty() && found != checked.stamps.end() && found->second == stamp) return {};
  }
  // The files are hashed without the lock held, so verifying one large log does not hold up
  // lookups of others.
  std::string problem = VerifyScanLogFiles(recordPath);
  std::lock_guard<std::mutex> hold(checked.lock);
  // The stamp is taken again after hashing; if any file changed during the check, the result is
  // not cached and the old entry is dropped.
  if (problem.empty() && !stamp.empty() && StampOfLog(recordPath) == stamp) {
    checked.stamps[recordPath] = stamp;
  } else {
    checked.stamps.erase(recordPath);
  }
  return problem;
}

namespace {

std::string VerifyScanLogFiles(const std::string& recordPath) {
  ScanLogCheck check;
  const int status = ReadScanLogCheck(recordPath, check);
  if (status == kErrorFileNotFound) return "its check file is missing";
  if (status != kSuccess) return "its check file is damaged";

  uint64_t bytes = 0, hash = 0;
  if (!PathExists(recordPath)) return "the record file is missing";
  // Only the first check.recordBytes bytes are hashed: records written after the last checkpoint
  // may follow them, and they are left out on opening rather than refused.
  if (!HashFile(recordPath, check.recordBytes, bytes, hash)) return "the record file cannot be read";
  if (bytes != check.recordBytes) {
    return "the record file is cut short (" + std::to_string(bytes) + " of " + std::to_string(check.recordBytes) +
           " bytes)";
  }
  if (hash != check.recordHash) return "the record file does not match its checksum";
  std::string problem = CheckOfFile(recordPath + "_Relation", check.relationBytes, check.relationHash, "the relation file");
  if (problem.empty()) {
    problem = CheckOfFile(recordPath + "_DirInfo", check.dirInfoBytes, check.dirInfoHash, "the folder-name file");
  }
  if (!problem.empty()) return problem;

  // The checksums match: what the files say must still make sense.
  const uint64_t records = check.recordBytes / kRecordSize;
  std::string text;
  std::map<RelationKey, std::vector<int32_t>> relations;
  if (!ReadSmallFile(recordPath + "_Relation", text) || !ScanLogStore::ParseRelations(text, relations)) {
    return "the relation file cannot be parsed";
  }
  for (const auto& [key, numbers] : relations) {
    for (int32_t number : numbers) {
      // Record numbers start at 1: with 10 checked records, 0 and 11 are both refused.
      if (number < 1 || static_cast<uint64_t>(number) > records) return "a relation names a record that is not there";
    }
  }
  // A folder-name file that cannot be read is accepted only when the check expects it empty;
  // `text` then stays empty and the loop below checks nothing.
  if (!ReadSmallFile(recordPath + "_DirInfo", text) && check.dirInfoBytes != 0) return "the folder-name file cannot be read";
  for (size_t offset = 0; offset + sizeof(DirInfoEntry) <= text.size(); offset += sizeof(DirInfoEntry)) {
    DirInfoEntry entry;
    std::memcpy(&entry, text.data() + offset, sizeof entry);
    if (entry.recordNumber < 1 || static_cast<uint64_t>(entry.recordNumber) > records) {
      return "a folder name belongs to a record that is not there";
    }
  }
  return {};
}

}  // namespace

bool IsScanLogRecordFile(const std::string& name) {
  // Every engine names its logs with one of these prefixes; other files of a
  // job folder (the medium, the list of unreadable sectors) are not logs.
  static constexpr const char* kLogPrefixes[] = {"Fast_", "File_Type_", "Pro_Fat_", "Pro_Ntfs_", "Pro_Exfat_"};
  bool named = false;
  for (const char* prefix : kLogPrefixes) named = named || name.rfind(prefix, 0) == 0;
  // Hidden check files fail the prefix test by their leading dot; companions are excluded by
  // suffix, so "Fast_2048_1_Relation" and "Fast_2048_1.tmp" are not record files.
  return named && !EndsWith(name, "_Relation") && !EndsWith(name, "_DirInfo") && !EndsWith(name, ".tmp");
}

}  // namespace pictorix
