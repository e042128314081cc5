/*
 * Turns an engine's raw progress numbers into the values and the line a progress display shows,
 * and builds the extension lists and patterns that searches use.
 */
#include "app/jobs/ScanProgress.h"

#include <cstdio>

#include "disk/VolumeList.h"
#include "engine/FileCategory.h"

namespace pictorix {

ScanProgressView MakeScanProgressView(int percent, int share, int secondsLeft, uint64_t doneSectors,
                                      uint64_t totalSectors, uint64_t filesFound) {
  ScanProgressView view;
  // The engine's percent is scaled to its share: 80 with share 50 shows 40.
  view.shownPercent = percent * share / 100;
  // The time left is only meaningful for the sweep, which reports share 90 or more.
  if (secondsLeft >= 0 && share >= 90) view.timeText = "Time left: " + FormatDuration(secondsLeft);
  // With no sector total the counters are left out of the line.
  view.showCounters = totalSectors != 0;
  view.doneSectors = doneSectors;
  view.totalSectors = totalSectors;
  view.filesFound = filesFound;
  view.share = share;
  view.secondsLeft = secondsLeft;
  return view;
}

std::string FormatScanProgress(const ScanProgressView& view) {
  char text[200];
  std::snprintf(text, sizeof text, "Scanning %d%%", view.shownPercent);
  std::string line = text;
  if (view.showCounters) {
    std::snprintf(text, sizeof text, "  %llu / %llu sectors  %llu found", static_cast<unsigned long long>(view.doneSectors),
                  static_cast<unsigned long long>(view.totalSectors), static_cast<unsigned long long>(view.filesFound));
    line += text;
  }
  if (!view.timeText.empty()) line += "  " + view.timeText;
  return line;
}

std::string BuildExtensionPattern(const std::vector<std::string>& extensions) {
  std::string pattern;
  // Each extension is a copy, so it can be trimmed and lowered: {"*.JPG", "", ".png"} gives
  // "*.jpg|*.png", the empty one skipped.
  for (std::string extension : extensions) {
    if (extension.rfind("*.", 0) == 0) extension.erase(0, 2);
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    if (extension.empty()) continue;
    for (char& c : extension) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    pattern += pattern.empty() ? "*." : "|*.";
    pattern += extension;
  }
  return pattern;
}

bool ExtensionsOfCategories(const std::vector<std::string>& categories, std::vector<std::string>& extensions) {
  for (const std::string& category : categories) {
    std::string_view list;
    if (category == "photo") list = kPhotoExtensions;
    else if (category == "audio") list = kAudioExtensions;
    else if (category == "video") list = kVideoExtensions;
    else if (category == "document") list = kDocumentExtensions;
    else if (category == "archive") list = kArchiveExtensions;
    else return false;
    // The lists read "*.bmp|*.gif|...|".
    size_t position = 0;
    // For "*.bmp|*.gif|", the first pass takes "bmp" between "*." and the next '|', and the search
    // then goes on from that '|'.
    while ((position = list.find("*.", position)) != std::string_view::npos) {
      const size_t end = list.find('|', position);
      extensions.emplace_back(list.substr(position + 2, end - position - 2));
      position = end;
    }
  }
  return true;
}

}  // namespace pictorix
