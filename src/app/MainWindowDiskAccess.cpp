// Disks this user may not read: before a scan or an image of one, the
// desktop's disk service (udisks2, through the process's DiskAccessBroker)
// is asked to open each of its device nodes read-only. Its answer can take
// as long as the user needs for the password prompt, so the asking runs off
// the window thread; the window stays usable with "Scan" and "Create Image"
// disabled meanwhile. A refusal, a cancelled prompt or a missing service is
// told in a window of its own, with the other ways to get access.
#include <sys/stat.h>
#include <unistd.h>

#include "app/MainWindow.h"
#include "app/OffWindowThread.h"
#include "app/jobs/LanguageKeys.h"
#include "platform/DiskAccessBroker.h"
#include "ui/LanguageText.h"
#include "ui/MessageBox.h"

namespace pictorix::app {
namespace keys = language_keys;
using ui::Message;

namespace {

// Only whether the node lets this user read: no disk is touched.
MainWindow::Readability NodeReadability(const std::string& path) {
  if (::access(path.c_str(), R_OK) == 0) return MainWindow::Readability::kReadable;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) ? MainWindow::Readability::kUnreadableDevice
                                                                   : MainWindow::Readability::kUnreadableFile;
}

const char* OutcomeKey(BrokerOutcome outcome) {
  switch (outcome) {
    case BrokerOutcome::kNoService: return keys::kMsgDiskAccessNoService;
    case BrokerOutcome::kRefused: return keys::kMsgDiskAccessRefused;
    case BrokerOutcome::kCancelled: return keys::kMsgDiskAccessCancelled;
    case BrokerOutcome::kTimedOut: return keys::kMsgDiskAccessTimedOut;
    case BrokerOutcome::kOpened:
    case BrokerOutcome::kFailed: break;
  }
  return keys::kMsgDiskAccessFailed;
}

// Asks for each device in turn (one password prompt covers them when the
// service keeps the authorisation); the first failure ends the asking.
BrokerResult AskForDevices(const std::vector<std::string>& devices) {
  for (const std::string& device : devices) {
    const int fd = OpenThroughDiskAccessBroker(device);
    if (fd >= 0) {
      // The broker keeps its own descriptor for the scan's opens.
      ::close(fd);
      continue;
    }
    BrokerResult answer = DiskAccessAnswer(device).value_or(BrokerResult{BrokerOutcome::kNoService, -1, {}});
    if (answer.outcome == BrokerOutcome::kOpened) answer.outcome = BrokerOutcome::kFailed;
    answer.detail = device + (answer.detail.empty() ? "" : ": " + answer.detail);
    return answer;
  }
  return BrokerResult{BrokerOutcome::kOpened, -1, {}};
}

}  // namespace

QString DiskAccessRefusalText(const BrokerResult& answer) {
  QString text = Message(OutcomeKey(answer.outcome));
  if (!answer.detail.empty()) text += QStringLiteral("\n(%1)").arg(QString::fromStdString(answer.detail));
  return text + QStringLiteral("\n\n") + Message(keys::kMsgDiskNotReadable);
}

std::vector<std::pair<std::string, MainWindow::Readability>> MainWindow::UnreadableDevices(
    const ListedTarget& target) const {
  std::vector<std::string> paths;
  switch (target.kind) {
    case ListedTarget::kImage: paths.push_back(target.imagePath); break;
    case ListedTarget::kVolume: paths.push_back(target.volume.devicePath); break;
    case ListedTarget::kDisk:
      for (const ListedTarget& other : listed_) {
        if (other.kind == ListedTarget::kVolume && other.driveNumber == target.driveNumber) {
          paths.push_back(other.volume.devicePath);
        }
      }
      break;
  }
  std::vector<std::pair<std::string, Readability>> unreadable;
  for (const std::string& path : paths) {
    if (path.empty() || granted_.count(path) != 0) continue;
    const Readability readability = readableCheck_ ? readableCheck_(path) : NodeReadability(path);
    if (readability != Readability::kReadable) unreadable.emplace_back(path, readability);
  }
  return unreadable;
}

bool MainWindow::NeedsDiskAccess(const ListedTarget& target, const std::function<void()>& retry) {
  if (askingDiskAccess_) return true;
  const auto unreadable = UnreadableDevices(target);
  if (unreadable.empty()) return false;
  std::vector<std::string> devices;
  for (const auto& [path, readability] : unreadable) {
    // The disk service opens block devices only; an unreadable image file
    // is the user's to fix.
    if (readability != Readability::kUnreadableDevice) {
      ui::ShowMessage(this, ui::MessageKind::kWarning, Message(keys::kMsgDiskNotReadable));
      return true;
    }
    devices.push_back(path);
  }
  SetAskingDiskAccess(true);
  RunOffWindowThread<BrokerResult>(
      this, [devices] { return AskForDevices(devices); },
      [this, devices, retry](BrokerResult answer) {
        SetAskingDiskAccess(false);
        if (answer.outcome == BrokerOutcome::kOpened) {
          granted_.insert(devices.begin(), devices.end());
          ShowTargetInfo();
          retry();
          return;
        }
        ui::ShowMessage(this, ui::MessageKind::kWarning, DiskAccessRefusalText(answer));
      });
  return true;
}

void MainWindow::SetAskingDiskAccess(bool asking) {
  askingDiskAccess_ = asking;
  ui_.BtnScan->setEnabled(!asking);
  ui_.BtnAdvanceScan->setEnabled(!asking);
  ui_.BtnCreateImage->setEnabled(!asking);
  // The answer is for the selected disk: the selection stays while asking.
  ui_.DiskList->setEnabled(!asking);
  if (asking) ui_.Label6->setText(Message(keys::kMsgDiskAccessWaiting));
  else ShowTargetInfo();
}

}  // namespace pictorix::app
