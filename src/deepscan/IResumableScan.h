#pragma once
// What a deep scan offers beside the engine interface: an earlier scan of
// the same target, found when the engine was opened, can be continued, its
// results opened without scanning, or discarded.
#include <cstdint>
#include <string>

namespace pictorix {

class IResumableScan {
 public:
  virtual ~IResumableScan() = default;
  // An earlier, unfinished (or finished) scan of this target was found at open.
  virtual bool HasResumeEntry() const = 0;
  // Forgets that scan and deletes its logs; the next Scan starts afresh.
  virtual void DiscardResumeEntry() = 0;
  // The earlier scan found at open ran to its end (continuing only reloads it).
  virtual bool EarlierScanFinished() const = 0;
  // Percent of the target the earlier scan had done.
  virtual int EarlierScanPercent() const = 0;
  // Opens the results of the earlier scan found at open, without scanning.
  // kErrorFileNotFound when there is none.
  virtual int LoadResults() = 0;
  // A quick scan: only the file systems' own records are read, and the scan
  // is kept like a deep one stopped before its sweep, so that its results
  // are listed, searched and recovered later and a deep scan continues it.
  virtual void SetQuickOnly(bool quickOnly) = 0;
  // Sectors the scan could not read (zeros were scanned in their place), and
  // the file that lists them ("" when none could not be read).
  virtual uint64_t UnreadableSectorCount() const = 0;
  virtual std::string UnreadableSectorLogPath() const = 0;
};

}  // namespace pictorix
