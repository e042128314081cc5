/*
 * Keeps the list of resumable scans in a binary "config" file in the scan-log folder. The file
 * holds a 64-bit counter followed by raw ResumeEntry records, each naming a partition or image,
 * its progress and its numbered job folder. BeginJob takes the next number and clears that folder,
 * and RecordResume adds or updates an entry and saves. FindByPartition and FindByImage match an
 * entry by place and by the MediumIdentity kept in the job's ".medium" file; on success,
 * GetJobFolder returns the resumed folder. Stale, damaged or foreign entries are dropped, their
 * folders deleted, and the list saved.
 */
#include "engine/ScanHistory.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "engine/ScanLogCheck.h"
#include "platform/FileSystem.h"
#include "platform/MountedVolumes.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"
#include "platform/TextCodec.h"

namespace pictorix {
namespace {

constexpr const char* kConfigName = "config";
constexpr const char* kConfigTempName = "config.tmp";
constexpr const char* kMediumName = ".medium";

// Strips trailing '/' and '\' but keeps at least one character: "///" becomes "/".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// Case-insensitive, with trailing slashes ignored: "Logs/3/" and "logs/3" name the same folder.
bool SameFolder(const std::string& a, const std::string& b) {
  return strcasecmp(WithoutTrailingSlash(a).c_str(), WithoutTrailingSlash(b).c_str()) == 0;
}

}  // namespace

// The field holds 260 UTF-16LE units. The text ends at the first zero unit, or at the end of the
// field.
std::string ResumeText(const uint8_t (&field)[520]) {
  size_t units = 0;
  while (units < 260 && (field[2 * units] != 0 || field[2 * units + 1] != 0)) ++units;
  return Utf16LeBytesToUtf8(field, units);
}

void SetResumeText(uint8_t (&field)[520], const std::string& text) {
  std::memset(field, 0, sizeof field);
  const std::u16string wide = Utf8ToUtf16(text);
  // A path that does not fit whole is left empty rather than cut into a
  // different, wrong path.
  if (wide.size() >= 260) return;
  // At most 259 units are written, so the last unit stays zero and ResumeText finds the end within
  // the field.
  for (size_t i = 0; i < wide.size(); ++i) {
    field[2 * i] = static_cast<uint8_t>(wide[i] & 0xFF);
    field[2 * i + 1] = static_cast<uint8_t>(wide[i] >> 8);
  }
}

ScanHistory::ScanHistory(std::string scanLogFolder, FreeSpaceProbe probe)
    : folder_(WithoutTrailingSlash(std::move(scanLogFolder))), probe_(std::move(probe)) {
  if (!probe_) probe_ = [](int drive, uint64_t start) { return FreeBytesOfVolume(drive, start); };
  // Loading runs in the constructor, and its status is kept in loadStatus_ rather than failing
  // construction.
  loadStatus_ = Load();
}

std::string ScanHistory::DefaultScanLogFolder() { return JoinPath(UserDataFolder(), "VeltroPictorix/ScanLog"); }

ScanHistory& ScanHistory::Instance() {
  static ScanHistory history(DefaultScanLogFolder());
  return history;
}

int ScanHistory::Load() {
  counter_ = 0;
  entries_.clear();
  const std::string config = JoinPath(folder_, kConfigName);
  const std::string temp = JoinPath(folder_, kConfigTempName);
  // A save that stopped between writing and renaming left its work in config.tmp.
  if (!PathExists(config) && PathExists(temp)) RenameFile(temp, config);

  PlatformFile file;
  // A missing config file means no history yet, which is not an error.
  if (file.Open(config, FileMode::kReadOnly) != kSuccess) return kSuccess;
  uint64_t size = 0;
  int status = file.GetSize(size);
  if (status != kSuccess || size == 0) return status;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t got = 0;
  status = file.ReadAt(0, bytes.data(), bytes.size(), got);
  // A short read is reported as kErrorReadFault, but the records that did arrive are still used.
  if (status != kSuccess || got < bytes.size()) status = kErrorReadFault;
  if (got < sizeof(uint64_t)) return got == 0 && status == kSuccess ? kSuccess : kErrorInvalidData;
  std::memcpy(&counter_, bytes.data(), sizeof counter_);
  // Only whole records count: 8 bytes plus two records plus 10 bytes give two entries, and
  // kErrorInvalidData when the read was complete.
  const size_t whole = (got - sizeof(uint64_t)) / sizeof(ResumeEntry);
  entries_.resize(whole);
  if (whole > 0) std::memcpy(entries_.data(), bytes.data() + sizeof(uint64_t), whole * sizeof(ResumeEntry));
  for (ResumeEntry& entry : entries_) {
    // The last unit of both text fields is zeroed, so ResumeText always finds an end whatever the
    // file held.
    entry.imagePath[518] = entry.imagePath[519] = 0;
    entry.jobFolder[518] = entry.jobFolder[519] = 0;
  }
  if (status == kSuccess && (got - sizeof(uint64_t)) % sizeof(ResumeEntry) != 0) status = kErrorInvalidData;
  return status;
}

int ScanHistory::Save() {
  int status = CreateDirectories(folder_);
  if (status != kSuccess && status != kErrorAlreadyExists) return status;
  const std::string config = JoinPath(folder_, kConfigName);
  const std::string temp = JoinPath(folder_, kConfigTempName);
  std::vector<uint8_t> bytes(sizeof(uint64_t) + entries_.size() * sizeof(ResumeEntry));
  std::memcpy(bytes.data(), &counter_, sizeof counter_);
  // The same layout Load reads: the counter in this machine's byte order, then the records as they
  // lie in memory.
  if (!entries_.empty()) std::memcpy(bytes.data() + sizeof(uint64_t), entries_.data(), entries_.size() * sizeof(ResumeEntry));
  // "config" is replaced in one step, so there is no moment without it.
  return ReplaceFileContents(config, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), temp);
}

void ScanHistory::BeginJob() {
  // The new job's folder is the next number: a counter of 7 makes "<scan-log folder>/8/".
  ++counter_;
  resumed_ = false;
  resumedFolder_.clear();
  const std::string folder = GetJobFolder();
  // An entry naming that folder belongs to an earlier use of the same number, for example after
  // EndJobUnused. The entry and the folder's old contents both go. The change reaches disk only at
  // a later Save.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const ResumeEntry& entry) { return SameFolder(ResumeText(entry.jobFolder), folder); }),
                 entries_.end());
  if (IsDirectory(folder)) RemoveTree(WithoutTrailingSlash(folder));
}

void ScanHistory::EndJobUnused() {
  // Gives the number back, so the next BeginJob reuses it and clears its folder.
  if (counter_ > 0) --counter_;
}

std::string ScanHistory::GetJobFolder() const {
  if (resumed_) return resumedFolder_;
  return folder_ + "/" + std::to_string(counter_) + "/";
}

std::string ScanHistory::FindLogByPrefix(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  if (ListFolder(folder, names) != kSuccess) return {};
  // The names are sorted, so the first name containing `prefix` anywhere is the same on every run.
  // Hidden names such as ".medium" are skipped.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!name.empty() && name[0] != '.' && name.find(prefix) != std::string::npos) return name;
  }
  return {};
}

bool ScanHistory::IsPartitionEntry(const ResumeEntry& entry, int driveNumber, uint64_t partitionStart,
                                   uint64_t sectorCount) {
  // An empty image path, meaning the first UTF-16 unit is zero, marks a partition entry. All three
  // place values must match exactly.
  return (entry.imagePath[0] | entry.imagePath[1]) == 0 && entry.driveNumber == driveNumber &&
         entry.partitionStart == partitionStart && entry.sectorCount == sectorCount;
}

bool ScanHistory::IsImageEntry(const ResumeEntry& entry, const std::string& imagePath) {
  // Image paths compare byte for byte, unlike job folders.
  return (entry.imagePath[0] | entry.imagePath[1]) != 0 && ResumeText(entry.imagePath) == imagePath;
}

bool ScanHistory::KeptMedium(const std::string& jobFolder, MediumIdentity& medium) {
  medium = {};
  PlatformFile file;
  uint64_t size = 0;
  if (file.Open(JoinPath(jobFolder, kMediumName), FileMode::kReadOnly) != kSuccess || file.GetSize(size) != kSuccess ||
      size > 4096) {
    return false;
  }
  std::string text(static_cast<size_t>(size), '\0');
  size_t got = 0;
  if (file.ReadAt(0, text.data(), text.size(), got) != kSuccess) return false;
  text.resize(got);
  ParseMediumIdentity(text, medium);
  // A known identity, or a text starting with "unknown", counts as kept. A kept unknown identity
  // then matches only another unknown medium in SameMedium.
  return medium.known || text.rfind("unknown", 0) == 0;
}

std::string ScanHistory::CheckJobLogs(const std::string& jobFolder) {
  std::vector<std::string> names;
  if (ListFolder(jobFolder, names) != kSuccess) return "its folder cannot be read";
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // Only scan-log record files are checked, in name order. The first problem is returned with
    // the log's name, and "" means every log passed.
    if (!IsScanLogRecordFile(name)) continue;
    const std::string problem = VerifyScanLog(JoinPath(jobFolder, name));
    if (!problem.empty()) return "log " + name + ": " + problem;
  }
  return {};
}

std::string ScanHistory::TakeRefusal() {
  std::string refusal;
  refusal.swap(refusal_);
  return refusal;
}

int ScanHistory::FindMediumEntry(const std::function<bool(const ResumeEntry&)>& atTarget,
                                 const MediumIdentity& current) {
  // The index advances only when the entry stays, because DropEntry shifts the later entries down.
  for (size_t i = 0; i < entries_.size();) {
    if (!atTarget(entries_[i])) {
      ++i;
      continue;
    }
    const std::string folder = ResumeText(entries_[i].jobFolder);
    MediumIdentity kept;
    if (!IsOwnJobFolder(folder) || !KeptMedium(folder, kept)) {
      // A scan that cannot be tied to a medium is never offered for one.
      DropEntry(i);
      continue;
    }
    if (SameMedium(kept, current)) return static_cast<int>(i);
    ++i;  // another medium's scan, kept for when that medium comes back
  }
  return -1;
}

bool ScanHistory::Offer(size_t index, bool stale, ResumeEntry& out) {
  // The entry is copied because DropEntry erases the entry the index points at.
  const ResumeEntry entry = entries_[index];
  if (stale) {
    // A stale entry is dropped without a refusal text; only damaged logs leave one for
    // TakeRefusal.
    DropEntry(index);
    return false;
  }
  const std::string problem = CheckJobLogs(ResumeText(entry.jobFolder));
  if (!problem.empty()) {
    refusal_ = "its logs are damaged (" + problem + ")";
    DropEntry(index);
    return false;
  }
  out = entry;
  // From here on, GetJobFolder returns this folder until BeginJob or DiscardEntry.
  Resume(entry);
  return true;
}

void ScanHistory::DropEntry(size_t index) {
  // Only a job folder directly inside the scan-log folder is ever deleted,
  // whatever a damaged "config" names.
  const std::string folder = ResumeText(entries_[index].jobFolder);
  if (IsOwnJobFolder(folder)) RemoveTree(WithoutTrailingSlash(folder));
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  // Each drop is saved at once, and the save's result is not checked.
  Save();
}

void ScanHistory::Resume(const ResumeEntry& entry) {
  resumed_ = true;
  resumedFolder_ = ResumeText(entry.jobFolder);
}

void ScanHistory::DiscardEntry(const std::string& jobFolder) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (SameFolder(ResumeText(entries_[i].jobFolder), jobFolder)) {
      DropEntry(i);
      break;
    }
  }
  resumed_ = false;
  resumedFolder_.clear();
}

bool ScanHistory::IsOwnJobFolder(const std::string& folder) const {
  // The path is normalized before the comparison: "<folder_>/3/" qualifies, while
  // "<folder_>/3/../../x" lies outside and does not.
  const std::filesystem::path path = std::filesystem::path(WithoutTrailingSlash(folder)).lexically_normal();
  const std::string name = path.filename().string();
  return path.parent_path() == std::filesystem::path(folder_).lexically_normal() && !name.empty() && name != "." &&
         name != "..";
}

bool ScanHistory::FindByPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, ResumeEntry& out) {
  const MediumIdentity current = IdentifyPartition(driveNumber, partitionStart, sectorCount);
  const int index = FindMediumEntry(
      [&](const ResumeEntry& entry) { return IsPartitionEntry(entry, driveNumber, partitionStart, sectorCount); },
      current);
  if (index < 0) return false;
  // A partition whose free space changed since the entry was recorded is taken as written to, and
  // its scan as stale.
  const bool stale = entries_[static_cast<size_t>(index)].freeBytes != probe_(driveNumber, partitionStart);
  return Offer(static_cast<size_t>(index), stale, out);
}

bool ScanHistory::FindByImage(const std::string& imagePath, ResumeEntry& out) {
  const MediumIdentity current = IdentifyMedium(imagePath, 0, 0);
  const int index = FindMediumEntry([&](const ResumeEntry& entry) { return IsImageEntry(entry, imagePath); }, current);
  if (index < 0) return false;
  // An image file written to since is stale; a device node's time says
  // nothing about the medium in it (its identity does).
  bool stale = false;
  if (!IsBlockDevicePath(imagePath)) {
    uint64_t lastWrite = 0;
    // A last-write time that cannot be read also makes the entry stale.
    stale = GetLastWriteFileTime(imagePath, lastWrite) != kSuccess ||
            entries_[static_cast<size_t>(index)].imageLastWrite != lastWrite;
  }
  return Offer(static_cast<size_t>(index), stale, out);
}

int ScanHistory::RecordResume(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                              const ResumeProgress& progress, const std::string& jobFolder,
                              const std::string& imagePath) {
  // A job already listed only has its progress updated. Its place, free space and medium stay as
  // first recorded.
  for (ResumeEntry& entry : entries_) {
    if (SameFolder(ResumeText(entry.jobFolder), jobFolder)) {
      std::copy(progress.begin(), progress.end(), entry.progress);
      return Save();
    }
  }
  ResumeEntry entry {};
  entry.driveNumber = driveNumber;
  entry.partitionStart = partitionStart;
  entry.sectorCount = sectorCount;
  std::copy(progress.begin(), progress.end(), entry.progress);
  SetResumeText(entry.jobFolder, jobFolder);
  MediumIdentity medium;
  if (imagePath.empty()) {
    // Free space is recorded only for partitions, and the last-write time only for images; each
    // later decides staleness.
    entry.freeBytes = probe_(driveNumber, partitionStart);
    medium = IdentifyPartition(driveNumber, partitionStart, sectorCount);
  } else {
    SetResumeText(entry.imagePath, imagePath);
    GetLastWriteFileTime(imagePath, entry.imageLastWrite);
    medium = IdentifyMedium(imagePath, 0, 0);
  }
  // The medium goes beside the logs, only ever into a folder of our own.
  if (IsOwnJobFolder(jobFolder) && EnsureDirectory(WithoutTrailingSlash(jobFolder)) == kSuccess) {
    ReplaceFileContents(JoinPath(jobFolder, kMediumName), FormatMediumIdentity(medium));
  }
  // The entry is added and saved even when ".medium" could not be written. FindMediumEntry drops
  // such an entry when it is next searched.
  entries_.push_back(entry);
  return Save();
}

}  // namespace pictorix
