/*
 * Keeps one process-wide broker and a per-device record of its answers, both under one mutex.
 * OpenThroughDiskAccessBroker asks the broker at most once per device, keeps an opened descriptor
 * in the record and hands out duplicates of it; DiskAccessAnswer and DiskAccessAdvice read the
 * same record to report what happened. Installing a broker closes and forgets every remembered
 * answer. A thread-local flag, set while a NoDiskAccessPrompt lives, stops new requests on that
 * thread.
 */
#include "platform/DiskAccessBroker.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

namespace pictorix {
namespace {

struct BrokerState {
  std::mutex mutex;
  std::unique_ptr<DiskAccessBroker> broker;
  // Each remembered answer owns its descriptor until CloseAnswers closes it.
  std::map<std::string, BrokerResult> answers;  // per device; kOpened entries keep their descriptor
};

BrokerState& State() {
  static BrokerState state;
  return state;
}

// Thread-local, so a guard on one thread never suppresses requests made on another.
thread_local bool promptsHeld = false;

void CloseAnswers(std::map<std::string, BrokerResult>& answers) {
  for (auto& [path, answer] : answers) {
    if (answer.fd >= 0) ::close(answer.fd);
  }
  answers.clear();
}

std::string Reason(const std::string& path, const BrokerResult* answer) {
  const std::string denied = "cannot open '" + path + "': access is denied";
  if (answer == nullptr) return denied + ".";
  const std::string detail = answer->detail.empty() ? "" : " (" + answer->detail + ")";
  switch (answer->outcome) {
    case BrokerOutcome::kNoService:
      return denied + ", and no disk service (udisks2) is running to open it for you" + detail + ".";
    case BrokerOutcome::kRefused: return denied + ": the disk service refused to open it" + detail + ".";
    case BrokerOutcome::kCancelled: return denied + ": the password prompt was cancelled.";
    case BrokerOutcome::kTimedOut: return denied + ": the disk service did not answer in time.";
    case BrokerOutcome::kFailed:
    case BrokerOutcome::kOpened: break;
  }
  return denied + ": the disk service could not open it" + detail + ".";
}

}  // namespace

void SetDiskAccessBroker(std::unique_ptr<DiskAccessBroker> broker) {
  BrokerState& state = State();
  std::lock_guard lock(state.mutex);
  state.broker = std::move(broker);
  // Answers from the previous broker are dropped and their descriptors closed, so the new broker
  // is asked afresh.
  CloseAnswers(state.answers);
}

// Saving the previous value lets nested guards unwind correctly: an inner guard's destructor
// leaves prompts held while an outer guard is still alive.
NoDiskAccessPrompt::NoDiskAccessPrompt() : outer_(promptsHeld) { promptsHeld = true; }

NoDiskAccessPrompt::~NoDiskAccessPrompt() { promptsHeld = outer_; }

int OpenThroughDiskAccessBroker(const std::string& devicePath) {
  BrokerState& state = State();
  // Held while the broker asks, so that threads opening the same device
  // wait for one prompt instead of raising several.
  std::lock_guard lock(state.mutex);
  if (!state.broker) return -1;
  auto known = state.answers.find(devicePath);
  // With prompts held and no remembered answer, the call fails without asking and records nothing,
  // so a later call without the guard can still ask.
  if (known == state.answers.end() && promptsHeld) return -1;
  if (known == state.answers.end()) {
    BrokerResult answer = state.broker->OpenReadOnly(devicePath);
    // The access mode is checked on the descriptor itself; a descriptor that could write is closed
    // and recorded as a failure.
    if (answer.outcome == BrokerOutcome::kOpened && answer.fd >= 0 &&
        (::fcntl(answer.fd, F_GETFL) & O_ACCMODE) != O_RDONLY) {
      // Only ever read: a descriptor that could write is not used.
      ::close(answer.fd);
      answer = BrokerResult{BrokerOutcome::kFailed, -1, "the descriptor it gave is not read-only"};
    }
    // Failures are remembered too, so a refused or cancelled device is not asked about again until
    // a broker is installed anew.
    known = state.answers.emplace(devicePath, std::move(answer)).first;
  }
  if (known->second.outcome != BrokerOutcome::kOpened || known->second.fd < 0) return -1;
  // Callers get a close-on-exec duplicate that they own; the remembered descriptor stays open for
  // the next caller.
  return ::fcntl(known->second.fd, F_DUPFD_CLOEXEC, 0);
}

std::optional<BrokerResult> DiskAccessAnswer(const std::string& devicePath) {
  BrokerState& state = State();
  std::lock_guard lock(state.mutex);
  auto known = state.answers.find(devicePath);
  if (known == state.answers.end()) return std::nullopt;
  // The copy leaves out the descriptor, so no caller can close the remembered one.
  return BrokerResult{known->second.outcome, -1, known->second.detail};
}

std::string DiskAccessAdvice(const std::string& devicePath) {
  BrokerState& state = State();
  std::string reason;
  bool asked = false;
  {
    std::lock_guard lock(state.mutex);
    auto known = state.answers.find(devicePath);
    asked = known != state.answers.end();
    reason = Reason(devicePath, asked ? &known->second : nullptr);
    // pop_back drops the final "." of "...denied." before the note is added; this happens only
    // when nobody was asked and no broker is installed.
    if (!asked && !state.broker) reason.pop_back(), reason += " (the disk service was not asked).";
  }
  // The other ways to get access are appended to every reason, whatever the broker answered.
  return reason + " To read it, run as root, or join the disk group (sudo adduser $USER disk, then log in "
                  "again), or make an image of it as root (sudo pictorix-cli image " +
         devicePath + " disk.img) and scan the image.";
}

}  // namespace pictorix
