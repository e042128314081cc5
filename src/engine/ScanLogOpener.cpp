/*
 * Opens the scan log an engine writes or reads: it settles the folder and record-file name, makes
 * up a free name for a new log, and opens a ScanLogStore there, noting why when it cannot.
 */
#include "engine/ScanLogOpener.h"

#include "engine/ScanHistory.h"
#include "engine/ScanLogNames.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix {

int OpenScanLog(const std::string& logName, const char* newPrefix, uint64_t partitionStart, OpenedScanLog& out) {
  out = OpenedScanLog{};
  out.isNew = logName.empty();
  out.folder = ScanHistory::Instance().GetJobFolder();
  out.name = logName;
  // A name with a slash carries its own folder, which replaces the job folder: "a/b/Fast_1" opens
  // "Fast_1" in "a/b/".
  if (const size_t slash = logName.rfind('/'); slash != std::string::npos) {
    out.folder = logName.substr(0, slash + 1);
    out.name = logName.substr(slash + 1);
  }
  if (out.isNew) {
    out.name = UnusedLogName(out.folder, FormatScanLogName(newPrefix, partitionStart, LocalTimeNow()));
  } else if (out.name.empty() || !PathExists(JoinPath(out.folder, out.name))) {
    NoteFailure("scan log", kErrorFileNotFound, "there is no scan log '" + JoinPath(out.folder, out.name) + "'");
    return kErrorFileNotFound;
  }
  auto store = std::make_unique<ScanLogStore>();
  const int status = store->Open(out.folder, out.name);
  if (status != kSuccess) {
    // The store's refusal, set when its check fails, says more than the status code.
    const std::string why = store->Refusal().empty() ? StatusText(status) : store->Refusal();
    NoteFailure("scan log", status, "the scan log '" + JoinPath(out.folder, out.name) + "' cannot be used: " + why);
    return status;
  }
  out.store = std::move(store);
  return kSuccess;
}

}  // namespace pictorix
