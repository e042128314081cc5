/*
 * WriteThenPublish drives the other functions. It takes a hidden name from TemporaryPathIn in the
 * destination's own folder, lets the caller write there, then passes the file to
 * PublishWithoutReplacing. DestinationFailureOf tells failures that end all writing from failures
 * of one file.
 */
#include "engine/SafeFileWrite.h"

#include <atomic>
#include <unistd.h>

#include "engine/RecoveryPaths.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// Attempts to find a free numbered name when others keep taking them.
constexpr int kMaxPublishAttempts = 16;

// The folder part of a path: "a/b.jpg" gives "a", "/b.jpg" gives "/", and "b.jpg" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string TemporaryPathIn(const std::string& folder) {
  // The atomic counter gives each call in this process its own number, and the process id keeps
  // processes apart. Names already on disk are skipped.
  static std::atomic<unsigned> counter{0};
  std::string path;
  do {
    path = JoinPath(folder, ".pictorix-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".part");
  } while (PathExists(path));
  return path;
}

int PublishWithoutReplacing(const std::string& temporary, std::string& destination) {
  const size_t slash = destination.rfind('/');
  const std::string folder = FolderOf(destination);
  const std::string name = destination.substr(slash == std::string::npos ? 0 : slash + 1);
  int status = RenameNoReplace(temporary, destination);
  // Only kErrorAlreadyExists leads to another try, with the first free numbered name. Any other
  // status ends the loop at once.
  for (int attempt = 0; status == kErrorAlreadyExists && attempt < kMaxPublishAttempts; ++attempt) {
    destination = FreeChildPath(folder, name);
    status = RenameNoReplace(temporary, destination);
  }
  return status;
}

int WriteThenPublish(std::string& destination, const std::function<int(const std::string&)>& write) {
  const std::string temporary = TemporaryPathIn(FolderOf(destination));
  int status = write(temporary);
  if (status == kSuccess) status = PublishWithoutReplacing(temporary, destination);
  // A failed or cancelled file leaves nothing, under any name.
  if (status != kSuccess) static_cast<void>(RemoveFile(temporary));
  return status;
}

int DestinationFailureOf(int status, const std::string& destinationRoot) {
  if (status == kSuccess || status == kUserCancel) return 0;
  if (status == kErrorDiskFull || status == kErrorWriteProtect) return status;
  // Any other failure ends all writing only when the destination root is no longer a folder.
  return IsDirectory(destinationRoot) ? 0 : kErrorPathNotFound;
}

}  // namespace pictorix
