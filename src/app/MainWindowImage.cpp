// Create-image mode of the main window: the source (a whole disk, one
// volume or a free stretch), the save dialog with its suggested name, the
// checks on the destination, the image window, and the offer to scan the
// new image.
#include <QDir>
#include <QFileDialog>

#include "app/CreateImageWindow.h"
#include "app/MainWindow.h"
#include "app/OffWindowThread.h"
#include "app/jobs/LanguageKeys.h"
#include "platform/BlockDevices.h"
#include "platform/Status.h"
#include "ui/LanguageText.h"
#include "ui/MessageBox.h"

namespace pictorix::app {
namespace keys = language_keys;
using ui::Message;

namespace {

QString ProblemMessage(DestinationProblem problem) {
  switch (problem) {
    case DestinationProblem::kSameVolume: return Message(keys::kMsgImageOnSource);
    case DestinationProblem::kFat32Limit: return Message(keys::kMsgImageFat32Limit);
    case DestinationProblem::kFatLimit: return Message(keys::kMsgImageFatLimit);
    case DestinationProblem::kNoSpace: return Message(keys::kMsgImageNoSpace);
    default: return QString::fromStdString(DestinationProblemText(problem));
  }
}

}  // namespace

bool MainWindow::ImageSourceOf(const ListedTarget& selected, ImageSource& source, QString& suggestedName) const {
  if (selected.kind == ListedTarget::kImage) return false;
  // The copy reads the disk from the volume's first sector on, so that a
  // partition the kernel does not show and a free stretch are copied alike.
  const std::vector<DiskInfo> disks = ReadDisks();
  const DiskInfo* disk = nullptr;
  for (const DiskInfo& info : disks) {
    if (info.driveNumber == selected.driveNumber) disk = &info;
  }
  if (disk == nullptr || disk->logicalSectorSize == 0) return false;
  source.devicePath = "/dev/" + disk->name;
  source.sectorSize = disk->logicalSectorSize;
  if (selected.kind == ListedTarget::kDisk) {
    source.wholeDisk = true;
    source.startSector = 0;
    source.sectorCount = disk->size512 * 512 / disk->logicalSectorSize;
    suggestedName = QStringLiteral("Physical Disk %1").arg(selected.driveNumber + 1);
    return true;
  }
  const VolumeEntry& volume = selected.volume;
  source.wholeDisk = volume.wholeDisk;
  source.startSector = volume.start;
  source.sectorCount = volume.length;
  suggestedName = QStringLiteral("%1 (%2, %3)")
                      .arg(static_cast<int>(volume.driveLetter))
                      .arg(QString::fromStdString(volume.label),
                           QString::fromStdString(FormatSize(static_cast<int64_t>(source.Bytes()))));
  return true;
}

void MainWindow::CreateImage() {
  if (checkingDestination_) return;
  const ListedTarget* selected = SelectedTarget();
  ImageSource source;
  QString suggested;
  if (selected == nullptr || !ImageSourceOf(*selected, source, suggested)) {
    ui::ShowMessage(this, ui::MessageKind::kInformation, Message(keys::kMsgSelectImageSource));
    return;
  }
  if (NeedsDiskAccess(*selected, [this] { CreateImage(); })) return;
  // "/" and ":" cannot stand in a file name.
  suggested.replace(u'/', u'-').replace(u':', u'-');
  AskImagePath(source, QDir::home().filePath(suggested + QStringLiteral(".img")));
}

void MainWindow::AskImagePath(const ImageSource& source, const QString& suggested) {
  QString path = chooseImagePath_ ? chooseImagePath_(suggested)
                                  : QFileDialog::getSaveFileName(this, ui_.BtnCreateImage->text(), suggested,
                                                                 QStringLiteral("Image Files (*.img)"));
  if (path.isEmpty()) return;
  if (!path.endsWith(QStringLiteral(".img"), Qt::CaseInsensitive)) path += QStringLiteral(".img");
  // The checks read the destination's file system: a slow or vanished disk
  // answers late or never, so they run away from the window thread.
  SetCheckingDestination(true);
  auto probe = probeDestination_ ? probeDestination_ : ProbeDestination;
  RunOffWindowThread<DestinationProblem>(
      this, [source, probe, file = path.toStdString()] { return CheckDestination(source, probe(source, file)); },
      [this, source, path](DestinationProblem problem) {
        SetCheckingDestination(false);
        if (problem == DestinationProblem::kNone) {
          CopyIntoImage(source, path);
          return;
        }
        // Refused: the check's message, then the dialog again.
        ui::ShowMessage(this, ui::MessageKind::kWarning, ProblemMessage(problem));
        AskImagePath(source, path);
      });
}

void MainWindow::CopyIntoImage(const ImageSource& source, const QString& path) {
  ImageJobOutcome outcome;
  {
    CreateImageWindow window(source, path.toStdString(), this);
    outcome = window.Run();
  }
  if (outcome.result == ImageJobResult::kCancelled) return;
  if (outcome.result == ImageJobResult::kFailed) {
    ui::ShowMessage(this, ui::MessageKind::kError,
                    QStringLiteral("%1\n\n%2").arg(Message(keys::kMsgImageFailed),
                                                   QString::fromStdString(StatusText(outcome.status))));
    return;
  }
  if (ui::ShowMessage(this, ui::MessageKind::kQuestion, Message(keys::kMsgAskScanImage)) != ui::kAnswerYes) return;
  SetMode(kRecoverMode);
  AddImage(path);
  ShowPage(kFileTypePage);
}

void MainWindow::SetCheckingDestination(bool checking) {
  checkingDestination_ = checking;
  // The window answers meanwhile; only what would start a second job waits.
  ui_.BtnCreateImage->setEnabled(!checking);
  ui_.BtnRecover->setEnabled(!checking && selection_.Count() > 0);
  if (checking) {
    setCursor(Qt::BusyCursor);
  } else {
    unsetCursor();
  }
}

}  // namespace pictorix::app
