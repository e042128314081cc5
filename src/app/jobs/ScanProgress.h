#pragma once
// What a scan's progress report shows: the percent on one scale for the
// whole job, the time left once it is known, and the sector and file counts.
#include <cstdint>
#include <string>
#include <vector>

namespace pictorix {

struct ScanProgressView {
  int shownPercent = 0;       // percent x share / 100
  std::string timeText;       // "" until a time is known
  bool showCounters = false;  // false when the engine gives no sector total
  uint64_t doneSectors = 0;
  uint64_t totalSectors = 0;
  uint64_t filesFound = 0;   // entries found so far (files and folders)
  int share = 0;              // the engine's share, as reported
  int secondsLeft = -1;       // as reported; negative while unknown
};

ScanProgressView MakeScanProgressView(int percent, int share, int secondsLeft, uint64_t doneSectors,
                                      uint64_t totalSectors, uint64_t filesFound);
// One line: "Scanning 42%  1234 / 5678 sectors  17 found  Time left: 3 Min 5 Sec"; the
// count is of every entry found so far, files and folders.
std::string FormatScanProgress(const ScanProgressView& view);

// "*.jpg|*.png" from {"jpg", "png"} (a leading "." or "*." is dropped).
std::string BuildExtensionPattern(const std::vector<std::string>& extensions);
// The extensions of the named categories ("photo", "audio", "video",
// "document", "archive"); false when a name is none of them.
bool ExtensionsOfCategories(const std::vector<std::string>& categories, std::vector<std::string>& extensions);

}  // namespace pictorix
