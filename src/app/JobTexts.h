#pragma once
// The texts the scan and listing windows show, from the language file.
#include <QString>

#include "app/jobs/ScanJob.h"
#include "app/jobs/ScanProgress.h"

namespace pictorix::app {

struct ScanProgressTexts {
  int percent = 0;
  QString percentText;  // "Scanned: 42%"
  QString timeText;     // "Time left: 3 Min 5 Sec", the "unknown" text, or "" once done
  bool showCounters = false;
  QString sectorsText;  // "Sectors: 1234 / 5678"
  QString filesText;    // "Files found: 17"
};

ScanProgressTexts MakeScanProgressTexts(const ScanProgressView& view);

// What is being scanned (MSG0701 to MSG0703) or listed (MSG1201 to MSG1203).
QString ScanStageLine(const ScanTarget& target);
QString ListStageLine(const ScanTarget& target);

}  // namespace pictorix::app
