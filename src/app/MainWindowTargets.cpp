// The target page of the main window: the list of disks, volumes, free
// stretches and image files, their details, and starting a scan.

#include <QFileDialog>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>

#include "app/MainWindow.h"
#include "app/ScanWindow.h"
#include "app/SearchWindow.h"
#include "app/jobs/LanguageKeys.h"
#include "app/jobs/ScanProgress.h"
#include "platform/DiskAccessBroker.h"
#include "ui/LanguageText.h"
#include "ui/MessageBox.h"

namespace pictorix::app {
namespace keys = language_keys;
using ui::FillFormat;
using ui::Message;

namespace {

// Only disk, volume and image rows carry it; the "Image File" group row has none, so
// SelectedTarget returns null for it.
constexpr int kTargetRole = Qt::UserRole;       // index into the listed targets
constexpr int kImageNodeRole = Qt::UserRole + 1;  // the "Image File" node
// Set on disk rows only, from the volume that started that disk.
constexpr int kRemovableRole = Qt::UserRole + 2;  // a disk node of removable media

QString SizeText(uint64_t bytes) { return QString::fromStdString(FormatSize(static_cast<int64_t>(bytes))); }

// The last path component: "/dev/sdb1" gives "sdb1".
QString DeviceName(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName(); }

// Runs on a worker thread started by RefreshDisks; the no-prompt scope covers the whole
// enumeration.
std::vector<VolumeEntry> ReadVolumes() {
  // Listing never asks for the password: a disk the user may not read is
  // listed as such, and the service is asked when it is chosen.
  NoDiskAccessPrompt noPrompt;
  VolumeEnumerator enumerator;
  enumerator.Enumerate();
  return enumerator.Flatten();
}

}  // namespace

// At most one enumeration runs. A request made while it runs is only recorded in
// diskRefreshQueued_, and the arrival flags are ORed, so a queued refresh counts as an arrival if
// any of the merged requests was one.
void MainWindow::RefreshDisks(bool arrival) {
  if (diskWatcher_.isRunning()) {
    diskRefreshQueued_ = true;
    queuedArrival_ = queuedArrival_ || arrival;
    return;
  }
  // A fresh run replaces the arrival value left over from merged requests.
  queuedArrival_ = arrival;
  diskWatcher_.setFuture(QtConcurrent::run(ReadVolumes));
}

// Rebuilds the target list. A new disk row starts each time driveNumber changes, so the volumes of
// one drive must arrive next to each other. Rows are matched across rebuilds by key: the image
// path, "disk:N", or devicePath@start such as "/dev/sdb1@2048".
void MainWindow::FillDiskList(const std::vector<VolumeEntry>& volumes, bool arrival) {
  // Keep the chosen row where it still exists.
  QString chosen;
  if (const ListedTarget* target = SelectedTarget()) {
    chosen = QString::fromStdString(target->kind == ListedTarget::kImage ? target->imagePath
                                    : target->kind == ListedTarget::kDisk
                                        ? "disk:" + std::to_string(target->driveNumber)
                                        : target->volume.devicePath + "@" + std::to_string(target->volume.start));
  }
  std::vector<std::string> devices;
  QTreeWidgetItem* newRemovable = nullptr;

  // Signals stay off during the rebuild so that clearing and adding rows do not trigger selection
  // handling; ShowTargetInfo runs once at the end instead.
  ui_.DiskList->blockSignals(true);
  ui_.DiskList->clear();
  listed_.clear();
  QTreeWidgetItem* diskItem = nullptr;
  int currentDrive = -1;
  QTreeWidgetItem* keep = nullptr;
  for (const VolumeEntry& volume : volumes) {
    if (volume.driveNumber != currentDrive) {
      currentDrive = volume.driveNumber;
      ListedTarget disk;
      disk.kind = ListedTarget::kDisk;
      disk.driveNumber = volume.driveNumber;
      listed_.push_back(disk);
      diskItem = new QTreeWidgetItem(ui_.DiskList);
      diskItem->setText(0, QStringLiteral("%1 %2").arg(Message(volume.removable ? keys::kMsgRemovableDisk
                                                                                : keys::kMsgFixedDisk))
                               .arg(volume.driveNumber + 1));
      diskItem->setIcon(0, QIcon(volume.removable ? QStringLiteral(":/skin/icons/removable.png")
                                                   : QStringLiteral(":/skin/icons/disk.png")));
      diskItem->setData(0, kTargetRole, static_cast<int>(listed_.size() - 1));
      diskItem->setData(0, kRemovableRole, volume.removable);
      diskItem->setExpanded(true);
      if (chosen == QStringLiteral("disk:%1").arg(volume.driveNumber)) keep = diskItem;
    }
    ListedTarget entry;
    entry.kind = ListedTarget::kVolume;
    entry.driveNumber = volume.driveNumber;
    entry.volume = volume;
    listed_.push_back(entry);
    auto* item = new QTreeWidgetItem(diskItem);
    const QString device = DeviceName(volume.devicePath);
    QString name;
    if (volume.IsFreeStretch()) {
      name = QStringLiteral("*  ") + Message(keys::kMsgFreeStretch);
    } else {
      name = QStringLiteral("%1:  %2").arg(static_cast<int>(volume.driveLetter)).arg(device);
      if (!volume.label.empty()) name += QStringLiteral("  ") + QString::fromStdString(volume.label);
    }
    item->setText(0, name);
    item->setIcon(0, QIcon(volume.IsFreeStretch() ? QStringLiteral(":/skin/icons/free.png")
                                                  : QStringLiteral(":/skin/icons/volume.png")));
    item->setText(1, QString::fromStdString(volume.fileSystem));
    // Without a file-system size, the size comes from the sector count: 1000 sectors of 512 bytes
    // give 512000 bytes.
    item->setText(2, SizeText(volume.totalBytes != 0 ? volume.totalBytes : volume.length * volume.sectorSize));
    if (volume.totalBytes != 0 && !volume.IsFreeStretch()) {
      // The used percentage for column 3: 30 of 120 bytes used gives 25.
      item->setData(3, Qt::UserRole, static_cast<int>(volume.usedBytes * 100 / volume.totalBytes));
    }
    item->setToolTip(0, QString::fromStdString(volume.devicePath));
    item->setData(0, kTargetRole, static_cast<int>(listed_.size() - 1));
    const std::string key = volume.devicePath + "@" + std::to_string(volume.start);
    devices.push_back(key);
    if (chosen == QString::fromStdString(key)) keep = item;
    // New means absent from the previous listing, since knownDevices_ is replaced only after the
    // loop.
    const bool isNew = std::find(knownDevices_.begin(), knownDevices_.end(), key) == knownDevices_.end();
    // Only the first new removable volume that is not a free stretch, and only on an arrival
    // refresh.
    if (arrival && isNew && volume.removable && !volume.IsFreeStretch() && newRemovable == nullptr) newRemovable = item;
  }
  if (!images_.empty()) {
    auto* node = new QTreeWidgetItem(ui_.DiskList);
    node->setText(0, QStringLiteral("Image File"));
    node->setIcon(0, QIcon(QStringLiteral(":/skin/icons/imagefile.png")));
    node->setData(0, kImageNodeRole, true);
    // Image targets are hidden in create-image mode.
    node->setHidden(mode_ == kCreateImageMode);
    node->setExpanded(true);
    for (const ImageFile& image : images_) {
      ListedTarget entry;
      entry.kind = ListedTarget::kImage;
      entry.imagePath = image.path;
      entry.imageTag = image.tag;
      listed_.push_back(entry);
      auto* item = new QTreeWidgetItem(node);
      const QFileInfo info(QString::fromStdString(image.path));
      item->setText(0, info.fileName());
      item->setIcon(0, QIcon(QStringLiteral(":/skin/icons/imagefile.png")));
      item->setText(2, SizeText(static_cast<uint64_t>(info.size())));
      item->setToolTip(0, info.absoluteFilePath());
      item->setData(0, kTargetRole, static_cast<int>(listed_.size() - 1));
      if (chosen == QString::fromStdString(image.path)) keep = item;
    }
  }
  ui_.DiskList->blockSignals(false);
  // Only volume keys are remembered; disks and images never count as new.
  knownDevices_ = devices;
  // A newly inserted card is chosen, unless a scan runs.
  if (newRemovable != nullptr && !scanning_) keep = newRemovable;
  // If nothing matches, no row is current after the rebuild.
  if (keep != nullptr) ui_.DiskList->setCurrentItem(keep);
  ShowTargetInfo();
  emit disksListed();
}

// The pointer is into listed_ and becomes invalid at the next FillDiskList.
const MainWindow::ListedTarget* MainWindow::SelectedTarget() const {
  const QTreeWidgetItem* item = ui_.DiskList->currentItem();
  if (item == nullptr) return nullptr;
  const QVariant index = item->data(0, kTargetRole);
  // Rows without an index, or with one out of range, give no target.
  if (!index.isValid() || index.toInt() < 0 || index.toInt() >= static_cast<int>(listed_.size())) return nullptr;
  return &listed_[static_cast<size_t>(index.toInt())];
}

// All six labels are cleared first, so fields that a target kind does not fill stay empty.
void MainWindow::ShowTargetInfo() {
  QLabel* labels[] = {ui_.Label1, ui_.Label2, ui_.Label3, ui_.Label4, ui_.Label5, ui_.Label6};
  for (QLabel* label : labels) label->clear();
  const ListedTarget* target = SelectedTarget();
  if (target == nullptr) return;
  if (target->kind == ListedTarget::kImage) {
    const QFileInfo info(QString::fromStdString(target->imagePath));
    ui_.Label1->setText(QStringLiteral("%1 %2").arg(Message(keys::kMsgInfoImagePath), info.absoluteFilePath()));
    ui_.Label2->setText(QStringLiteral("%1 %2").arg(Message(keys::kMsgInfoImageSize), SizeText(info.size())));
  } else if (target->kind == ListedTarget::kVolume) {
    const VolumeEntry& volume = target->volume;
    ui_.Label1->setText(QStringLiteral("%1 %2").arg(Message(keys::kMsgInfoDrive), QString::fromStdString(volume.devicePath)));
    // Without a volume label, only the caption is shown.
    ui_.Label2->setText(volume.label.empty() ? Message(keys::kMsgInfoLabel)
                                             : QStringLiteral("%1 %2").arg(Message(keys::kMsgInfoLabel),
                                                                          QString::fromStdString(volume.label)));
    ui_.Label3->setText(QStringLiteral("%1 %2").arg(Message(keys::kMsgInfoFileSystem), QString::fromStdString(volume.fileSystem)));
    const uint64_t total = volume.totalBytes != 0 ? volume.totalBytes : volume.length * volume.sectorSize;
    ui_.Label4->setText(QStringLiteral("%1 %2").arg(Message(keys::kMsgInfoTotalSize), SizeText(total)));
    ui_.Label5->setText(QStringLiteral("%1 %2").arg(Message(keys::kMsgInfoUsedSize), SizeText(volume.usedBytes)));
    ui_.Label6->setText(QStringLiteral("%1 %2").arg(Message(keys::kMsgInfoFreeSize), SizeText(volume.freeBytes)));
  } else {
    // A disk row shows its own text; it has no tooltip, so Label2 stays empty.
    ui_.Label1->setText(ui_.DiskList->currentItem()->text(0));
    ui_.Label2->setText(ui_.DiskList->currentItem()->toolTip(0));
  }
  // A reason to refuse reading overrides the free-size line.
  const QString reason = UnreadableReason(*target);
  if (!reason.isEmpty()) ui_.Label6->setText(reason);
}

QString MainWindow::UnreadableReason(const ListedTarget& target) const {
  return UnreadableDevices(target).empty() ? QString() : Message(keys::kMsgDiskNotReadable);
}

// An image or a volume gives one target; a disk gives one target for each listed volume of that
// drive, free stretches included, in list order.
std::vector<ScanTarget> MainWindow::TargetsToScan(const ListedTarget& selected) const {
  std::vector<ScanTarget> targets;
  const auto add = [&targets](const VolumeEntry& volume) {
    ScanTarget target;
    target.driveNumber = volume.driveNumber;
    target.startSector = volume.start;
    target.sectorCount = volume.length;
    target.driveTag = volume.driveLetter;
    targets.push_back(std::move(target));
  };
  switch (selected.kind) {
    case ListedTarget::kImage: {
      ScanTarget target;
      target.imagePath = selected.imagePath;
      target.driveTag = selected.imageTag;
      targets.push_back(std::move(target));
      break;
    }
    case ListedTarget::kVolume: add(selected.volume); break;
    case ListedTarget::kDisk:
      for (const ListedTarget& other : listed_) {
        if (other.kind == ListedTarget::kVolume && other.driveNumber == selected.driveNumber) add(other.volume);
      }
      break;
  }
  return targets;
}

// Images are kept once per absolute path; a new image gets the next counter value as its tag,
// starting at 1, and the list is refreshed.
void MainWindow::AddImage(const QString& path) {
  const std::string absolute = QFileInfo(path).absoluteFilePath().toStdString();
  auto it = std::find_if(images_.begin(), images_.end(), [&](const ImageFile& image) { return image.path == absolute; });
  if (it == images_.end()) {
    images_.push_back(ImageFile{absolute, static_cast<char16_t>(++imageCounter_)});
    RefreshDisks();
  }
  // Chosen once the list shows it.
  const QString wanted = QString::fromStdString(absolute);
  // The connection lives on the heap so that the handler can disconnect itself after the first
  // disksListed and then free it.
  auto* connection = new QMetaObject::Connection;
  *connection = connect(this, &MainWindow::disksListed, this, [this, wanted, connection] {
    SelectTarget(wanted);
    disconnect(*connection);
    delete connection;
  });
  // An image already listed is selected at once, with no refresh to wait for.
  if (it != images_.end()) SelectTarget(wanted);
}

// Matches an image by path or a volume by device path; disk rows never match, and false means no
// row matched.
bool MainWindow::SelectTarget(const QString& pathOrDevice) {
  const std::string wanted = pathOrDevice.toStdString();
  for (QTreeWidgetItemIterator it(ui_.DiskList); *it != nullptr; ++it) {
    const QVariant index = (*it)->data(0, kTargetRole);
    if (!index.isValid()) continue;
    const ListedTarget& target = listed_[static_cast<size_t>(index.toInt())];
    if ((target.kind == ListedTarget::kImage && target.imagePath == wanted) ||
        (target.kind == ListedTarget::kVolume && target.volume.devicePath == wanted)) {
      ui_.DiskList->setCurrentItem(*it);
      return true;
    }
  }
  return false;
}

void MainWindow::LoadImage() {
  // Images also come as .dd, .raw or .bin.
  const QString path = QFileDialog::getOpenFileName(this, ui_.BtnLoadImage->text(), QString(),
                                                    QStringLiteral("Image Files (*.img);;All files (*)"));
  if (!path.isEmpty()) AddImage(path);
}

// The order matters: check the target, gain disk access, build the pattern, clear the old results,
// then scan, search and show.
void MainWindow::StartScan() {
  const ListedTarget* selected = SelectedTarget();
  if (selected == nullptr) {
    ui::ShowMessage(this, ui::MessageKind::kInformation, Message(keys::kMsgSelectScanTarget));
    return;
  }
  // When NeedsDiskAccess returns true, the scan stops here; it is given StartScan as the action to
  // run again.
  if (NeedsDiskAccess(*selected, [this] { StartScan(); })) return;
  const std::string pattern = BuildExtensionPattern(ChosenExtensions());
  // With no extensions chosen there is no scan, and the old results are kept.
  if (pattern.empty()) return;
  scanFromFileTypes_ = page_ == kFileTypePage;
  // The views hold records of the old engines: they go before the engines.
  ClearResults();
  scanned_ = TargetsToScan(*selected);

  // While set, FillDiskList does not jump to a newly inserted card.
  scanning_ = true;
  bool noEngine = false;
  {
    // Each window lives in its own block, so it is destroyed before the next step.
    ScanWindow window(scanned_, this);
    window.Run();
    noEngine = window.NoEngine();
  }
  scanning_ = false;
  // A scan with no engine ends with a warning, and the results, already cleared, stay empty.
  if (noEngine) {
    ui::ShowMessage(this, ui::MessageKind::kWarning, Message(keys::kMsgEngineFailed));
    return;
  }
  // What was found is listed, also after a cancel.
  std::vector<ui::FoundEntry> found;
  {
    SearchWindow window(scanned_, pattern, this);
    window.Run();
    found = std::move(window.Found());
  }
  ShowResults(std::move(found));
}

}  // namespace pictorix::app
