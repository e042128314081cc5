#pragma once
// The one way an engine opens its scan log: a new one in the current job
// folder, or an earlier one it is asked to load or continue.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/ScanLogStore.h"

namespace pictorix {

struct OpenedScanLog {
  std::unique_ptr<ScanLogStore> store;
  std::string folder;  // where its files are, ending in "/"
  std::string name;    // the record file's name in `folder`
  bool isNew = false;  // made by this call rather than loaded
};

// With an empty `logName`: a new log "<newPrefix><partitionStart>_<time>"
// (or a free variant of that name) in the current job folder. Otherwise
// that earlier log, a bare name from the job folder or a path, which must
// exist: kErrorFileNotFound when it does not. Else 0 or the store's failure
// to open it (kErrorInvalidData for a log its check file disagrees with);
// a failure leaves `out.store` empty and notes its detail.
[[nodiscard]] int OpenScanLog(const std::string& logName, const char* newPrefix, uint64_t partitionStart,
                              OpenedScanLog& out);

}  // namespace pictorix
