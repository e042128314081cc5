#pragma once
// Reading a disk the process has no rights to open: a broker (the desktop's
// disk service) opens it on the user's behalf, after asking for the user's
// password once, and hands over a read-only descriptor.
//
// PlatformFile::Open(kReadOnly) turns to the installed broker when opening a
// block device fails with "access denied"; nothing else changes for its
// callers. Without an installed broker (the default, and the CLI's
// --no-prompt) such opens fail as before. Every outcome is remembered per
// device for the run, so one device is asked for once, and
// DiskAccessAdvice explains a failure to the user.
#include <memory>
#include <optional>
#include <string>

namespace pictorix {

enum class BrokerOutcome {
  kOpened,     // `fd` holds a read-only descriptor the caller owns
  kNoService,  // no system bus, or no disk service on it
  kRefused,    // the service (polkit) said no
  kCancelled,  // the user dismissed the password prompt
  kTimedOut,   // no answer in time
  kFailed      // any other error; `detail` says which
};

struct BrokerResult {
  BrokerOutcome outcome = BrokerOutcome::kFailed;
  int fd = -1;
  std::string detail;  // the service's own error text, when it gave one
};

class DiskAccessBroker {
 public:
  virtual ~DiskAccessBroker() = default;
  // Opens the block device at `devicePath` read-only on the caller's behalf.
  virtual BrokerResult OpenReadOnly(const std::string& devicePath) = 0;
};

// Installs the process's broker (nullptr: none). Front ends call this once at
// start-up, before any worker thread opens a device.
void SetDiskAccessBroker(std::unique_ptr<DiskAccessBroker> broker);

// Asks the installed broker for a read-only descriptor of `devicePath`; the
// caller owns the returned descriptor (-1 on failure). Answers from earlier
// calls for the same device are reused (a descriptor is duplicated), so the
// user is asked at most once per device and run. Thread-safe.
int OpenThroughDiskAccessBroker(const std::string& devicePath);

// While one is alive on a thread, opens on that thread do not ask the disk
// service (a remembered answer is still used): listing the disks must never
// raise a password prompt, nor wait for one.
class NoDiskAccessPrompt {
 public:
  NoDiskAccessPrompt();
  ~NoDiskAccessPrompt();
  NoDiskAccessPrompt(const NoDiskAccessPrompt&) = delete;
  NoDiskAccessPrompt& operator=(const NoDiskAccessPrompt&) = delete;

 private:
  bool outer_;
};

// The disk service's remembered answer for `devicePath` (its descriptor left
// out: fd is -1), or none when it was not asked this run. Waits while
// another thread is asking.
std::optional<BrokerResult> DiskAccessAnswer(const std::string& devicePath);

// The user's explanation after opening `devicePath` failed with "access
// denied": what the disk service said (or that none was asked) and the other
// ways to get access.
std::string DiskAccessAdvice(const std::string& devicePath);

}  // namespace pictorix
