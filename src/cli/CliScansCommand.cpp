// pictorix-cli scans and forget: the kept scans (what each scanned, of which
// medium, when, how far, how much it found), and dropping one of them.
#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "cli/CliCommands.h"
#include "cli/CliTarget.h"
#include "engine/MediumIdentity.h"
#include "engine/ScanHistory.h"
#include "platform/DriveMap.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/Status.h"

namespace pictorix::cli {
namespace {

// Image entries are named by their path. Otherwise the drive's device path is used, or "drive N"
// when none is mapped, plus the start sector: drive 2 with no mapped path at start 2048 gives
// "drive 2 from sector 2048".
std::string EntryTarget(const ResumeEntry& entry) {
  const std::string image = ResumeText(entry.imagePath);
  if (!image.empty()) return image;
  const std::string disk = DrivePathFromNumber(entry.driveNumber);
  return fmt::format("{} from sector {}", disk.empty() ? "drive " + std::to_string(entry.driveNumber) : disk,
                     uint64_t{entry.partitionStart});
}

// The job number: the name of the job folder.
std::string JobNumberOf(const ResumeEntry& entry) {
  // Trailing slashes are stripped first, so ".../17/" gives "17". With no slash left, rfind
  // returns npos and npos + 1 wraps to 0, so the whole name is returned.
  std::string folder = ResumeText(entry.jobFolder);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder.substr(folder.rfind('/') + 1);
}

// When the scan last saved its position: its job folder's last change, UTC.
std::string SavedDate(const ResumeEntry& entry) {
  uint64_t fileTime = 0;
  // A failed lookup and a zero time both print "unknown" rather than a date.
  if (GetLastWriteFileTime(ResumeText(entry.jobFolder), fileTime) != kSuccess || fileTime == 0) return "unknown";
  const CalendarTime time = CalendarFromFileTime(fileTime);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", time.year, time.month, time.day, time.hour, time.minute);
}

// An entry whose progress[1] is zero counts as complete; the JSON and text lists both use this
// test.
bool Complete(const ResumeEntry& entry) { return entry.progress[1] == 0; }

}  // namespace

// Lists every kept entry and always returns 0. With JSON, an empty history still prints {"scans":
// []}; in text, the only output for no entries is the notice.
int RunScans(const ScansOptions& options) {
  ScanHistory& history = ScanHistory::Instance();
  nlohmann::json list = nlohmann::json::array();
  for (const ResumeEntry& entry : history.Entries()) {
    MediumIdentity medium;
    // A job folder with no kept medium is still listed, marked "medium not recorded" instead of
    // being skipped.
    const bool kept = ScanHistory::KeptMedium(ResumeText(entry.jobFolder), medium);
    const std::string mediumText = kept ? DescribeMedium(medium) : "medium not recorded";
    // progress[4] is the count shown as found in both output forms.
    const uint64_t found = entry.progress[4];
    if (options.json) {
      list.push_back({{"job", JobNumberOf(entry)}, {"target", EntryTarget(entry)}, {"medium", mediumText},
                      {"saved", SavedDate(entry)}, {"complete", Complete(entry)}, {"found", found}});
    } else {
      // The target and medium texts pass through PrintableName, so control bytes in paths or
      // labels print as '?' and cannot garble the terminal.
      fmt::print("job {}  {}\n    {}; saved {}; {}; {} found\n", JobNumberOf(entry), PrintableName(EntryTarget(entry)),
                 PrintableName(mediumText), SavedDate(entry), Complete(entry) ? "complete" : "not complete", found);
    }
  }
  if (options.json) {
    fmt::print("{}\n", nlohmann::json{{"scans", list}}.dump(2));
  } else if (history.Entries().empty()) {
    fmt::print("No scans are kept.\n");
  }
  return 0;
}

// Picks one job folder, either by job number or by the medium that is now at the target, and
// discards only that entry.
int RunForget(const ForgetOptions& options) {
  ScanHistory& history = ScanHistory::Instance();
  std::string jobFolder;
  if (!options.job.empty()) {
    for (const ResumeEntry& entry : history.Entries()) {
      // There is no break, so if several entries yield the same job number, the last one in
      // Entries() is the one forgotten.
      if (JobNumberOf(entry) == options.job) jobFolder = ResumeText(entry.jobFolder);
    }
    if (jobFolder.empty()) {
      fmt::print(stderr, "pictorix-cli: no kept scan has job number {} (see: pictorix-cli scans)\n", options.job);
      return 1;
    }
  } else {
    // --job takes precedence; without it, a target path is required.
    if (options.target.path.empty()) {
      fmt::print(stderr, "pictorix-cli: give a target or --job N\n");
      return 1;
    }
    ScanTarget target;
    const std::string error = ResolveTarget(options.target, target);
    if (!error.empty()) {
      // Resolving needs the target to be present, so the scan of a removed medium can only be
      // forgotten by job number, as the message says.
      fmt::print(stderr, "pictorix-cli: {} (a scan of a medium that is gone: forget --job N)\n", error);
      return 1;
    }
    // Identifies the medium now at the target: an image as a whole file (start 0, count 0), a
    // partition by its drive, start and sector count.
    const MediumIdentity current =
        target.IsImage() ? IdentifyMedium(target.imagePath, 0, 0)
                         : IdentifyPartition(target.driveNumber, target.startSector, target.sectorCount);
    for (const ResumeEntry& entry : history.Entries()) {
      // Entries match by location first. A target sectorCount of 0 matches an entry of any length
      // at the same drive and start.
      const bool atTarget = target.IsImage() ? ScanHistory::IsImageEntry(entry, target.imagePath)
                                             : entry.driveNumber == target.driveNumber &&
                                                   entry.partitionStart == target.startSector &&
                                                   (target.sectorCount == 0 || entry.sectorCount == target.sectorCount);
      MediumIdentity kept;
      // Location alone is not enough: the kept medium must equal the one now present, so the scan
      // of another disk that sat in the same slot is left alone. If several entries match, the
      // last one wins.
      if (atTarget && ScanHistory::KeptMedium(ResumeText(entry.jobFolder), kept) && SameMedium(kept, current)) {
        jobFolder = ResumeText(entry.jobFolder);
      }
    }
    if (jobFolder.empty()) {
      fmt::print(stderr, "pictorix-cli: no scan of the medium now at '{}' is kept (see: pictorix-cli scans)\n",
                 options.target.path);
      return 1;
    }
  }
  history.DiscardEntry(jobFolder);
  fmt::print("Forgot the scan kept in {}\n", PrintableName(jobFolder));
  return 0;
}

}  // namespace pictorix::cli
