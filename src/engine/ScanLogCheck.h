#pragma once
// The check file of a scan log, ".<name>.check" beside its record file: the
// length and checksum of each of the log's three files as of its last flush
// (a checkpoint of the scan). The log files keep their layouts; opening a
// log compares them with this file, so that a log cut short, with flipped
// bits or without its relation file is refused instead of being read.
#include <cstdint>
#include <string>

namespace pictorix {

struct ScanLogCheck {
  uint64_t recordBytes = 0;
  uint64_t recordHash = 0;
  uint64_t relationBytes = 0;
  uint64_t relationHash = 0;
  uint64_t dirInfoBytes = 0;
  uint64_t dirInfoHash = 0;
};

std::string ScanLogCheckPath(const std::string& recordPath);
int WriteScanLogCheck(const std::string& recordPath, const ScanLogCheck& check);
// kErrorFileNotFound when the log has no check file, kErrorInvalidData when
// it cannot be read as one.
int ReadScanLogCheck(const std::string& recordPath, ScanLogCheck& check);

// Checks the log whose record file is `recordPath` against its check file:
// the record file holds at least the checked bytes with their checksum
// (records written after the last checkpoint are left out on opening), the
// relation and folder-name files are exactly as checked, and every record
// number they hold lies inside the checked records. "" when the log checks
// out; else what is wrong, in words.
std::string VerifyScanLog(const std::string& recordPath);

// Whether a file of a job folder is the record file of a log (not one of
// its companion files, nor a hidden scratch or check file).
bool IsScanLogRecordFile(const std::string& name);

}  // namespace pictorix
