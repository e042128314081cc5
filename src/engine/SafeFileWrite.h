#pragma once
// Writing a recovered file so that nothing half-written ever stands under a
// real name, and nothing already there is overwritten: the data go to a
// hidden temporary name beside the destination, and the finished file takes
// its name (or the next free numbered one, "name(1).ext") in one rename that
// never replaces.
#include <functional>
#include <string>

namespace pictorix {

// A hidden name in `folder` for a file being written, unused so far:
// ".pictorix-<process id>-<n>.part".
std::string TemporaryPathIn(const std::string& folder);

// Gives the finished file at `temporary` the name `destination`, or the next
// free numbered one when something took that name meanwhile (`destination`
// is updated); never overwrites. 0 or the rename's failure.
[[nodiscard]] int PublishWithoutReplacing(const std::string& temporary, std::string& destination);

// Writes a file through `write`, which is handed the temporary path, and
// publishes it as `destination` (updated to the name it took) when `write`
// returned 0. On any failure the temporary file is removed, so nothing is
// left behind. 0, what `write` returned, or the failure to publish.
[[nodiscard]] int WriteThenPublish(std::string& destination, const std::function<int(const std::string&)>& write);

// Whether a failure with `status` while writing under `destinationRoot` means
// the destination can take no more files (rather than this one file failing):
// the status to report (kErrorDiskFull, kErrorWriteProtect, or
// kErrorPathNotFound when the folder is gone), or 0.
int DestinationFailureOf(int status, const std::string& destinationRoot);

}  // namespace pictorix
