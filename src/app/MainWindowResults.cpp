// The result page of the main window: found files by type ("TypeTree") and
// by folder ("DiskTree"), the list of one node's files ("FileList") with
// paging, sorting and ticking, and the recovery of the ticked files.
#include <QApplication>
#include <QFileDialog>
#include <QtConcurrent/QtConcurrent>
#include <QHeaderView>
#include <algorithm>
#include <utility>

#include "app/FileTypeOptions.h"
#include "app/MainWindow.h"
#include "app/OffWindowThread.h"
#include "app/RecoveryWindow.h"
#include "app/jobs/LanguageKeys.h"
#include "engine/FileCategory.h"
#include "platform/BlockDevices.h"
#include "platform/FileSystem.h"
#include "ui/LanguageText.h"
#include "ui/MessageBox.h"

namespace pictorix::app {
namespace keys = language_keys;
using ui::FillFormat;
using ui::Message;

namespace {

// Category nodes store -1 - group (group 0 gives -1, group 2 gives -3), so any negative value is a
// category and any value of 0 or more is an option index; NodeRecords decodes both kinds.
constexpr int kNodeRole = Qt::UserRole;  // TypeTree: option index, or -1 - group for a category
// Sharing the role number with kNodeRole is harmless because it is read only from DiskTree items;
// the stored index stays valid because, in this file, folderNodes_ is only appended to until it is
// cleared together with the tree.
constexpr int kFolderRole = Qt::UserRole;  // DiskTree: index into the folder nodes
// Indexed by group number, so its order follows the group values of FileTypeOptions that
// BuildTypeTree uses as array indices.
const char* const kCategoryKeys[kTypeGroupCount] = {keys::kMsgCategoryPhoto, keys::kMsgCategoryAudio,
                                                    keys::kMsgCategoryVideo};

}  // namespace

// Empties every result view and the state behind it, and leaves the Recover tab off and the
// summary at "nothing selected" until ShowResults runs again.
void MainWindow::ClearResults() {
  // A folder being read uses an engine that is about to go.
  listing_.waitForFinished();
  // Thumbnails being made read engines that are about to go.
  thumbnails_->Clear();
  fileModel_->SetEntries({});
  // Ticks name records of the old scan; dropping them here keeps the summary and the Recover
  // button from counting files that are gone.
  selection_.Clear();
  found_.clear();
  optionRecords_.clear();
  folderNodes_.clear();
  // The queued item belongs to DiskTree, which clear() deletes just below, so the pointer must not
  // outlive it.
  pendingFolder_ = nullptr;
  ui_.TypeTree->clear();
  ui_.DiskTree->clear();
  ui_.PreviewPane->Clear();
  ui_.TabRecover->setEnabled(false);
  UpdateSelectionSummary();
}

// Buckets the found files by file-type option: optionRecords_[option] holds positions into found_,
// so found_ must not change while the buckets are in use. If ".jpg" maps to option 3, found_[0]
// named "a.jpg" puts 0 into optionRecords_[3].
void MainWindow::ShowResults(std::vector<ui::FoundEntry> found) {
  found_ = std::move(found);
  // One empty bucket per option, so every non-negative option index below is in range; this also
  // drops the buckets of any earlier scan.
  optionRecords_.assign(FileTypeOptions().size(), {});
  for (size_t i = 0; i < found_.size(); ++i) {
    const int option = OptionOfExtension(ExtensionOf(RecordName(found_[i].record)));
    // A negative option means the extension matches no option: that record stays in found_ and in
    // the folder view but appears in no TypeTree node.
    if (option >= 0) optionRecords_[static_cast<size_t>(option)].push_back(static_cast<int>(i));
  }
  ui_.TabRecover->setEnabled(true);
  BuildTypeTree();
  BuildDiskTree();
  UpdateSelectionSummary();
  ShowPage(kResultPage);
  emit resultsShown();
}

// updatingChecks_ stays set while items are created, so UpdateTypeTreeChecks, which returns at
// once while it is set, does not run on a half-built tree; the real states are computed once at
// the end.
void MainWindow::BuildTypeTree() {
  updatingChecks_ = true;
  ui_.TypeTree->clear();
  // Before the first ShowResults or after ClearResults there are no buckets; the flag is reset
  // before returning so later check updates are not blocked.
  if (optionRecords_.empty()) {
    updatingChecks_ = false;
    return;
  }
  // Every group gets a top-level item even when it has no records, so an empty category still
  // shows a count of 0.
  QTreeWidgetItem* categories[kTypeGroupCount] = {};
  int totals[kTypeGroupCount] = {};
  for (int group = 0; group < kTypeGroupCount; ++group) {
    categories[group] = new QTreeWidgetItem(ui_.TypeTree);
    categories[group]->setData(0, kNodeRole, -1 - group);
    categories[group]->setFlags(categories[group]->flags() | Qt::ItemIsUserCheckable);
    categories[group]->setCheckState(0, Qt::Unchecked);
  }
  const auto options = FileTypeOptions();
  for (size_t i = 0; i < options.size(); ++i) {
    const int count = static_cast<int>(optionRecords_[i].size());
    // Options with no found records get no child node.
    if (count == 0) continue;
    const int group = static_cast<int>(options[i].group);
    totals[group] += count;
    auto* node = new QTreeWidgetItem(categories[group]);
    node->setText(0, QStringLiteral("%1 (%2)").arg(QString::fromLatin1(options[i].caption)).arg(count));
    node->setData(0, kNodeRole, static_cast<int>(i));
    node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    node->setCheckState(0, Qt::Unchecked);
  }
  QTreeWidgetItem* first = nullptr;
  for (int group = 0; group < kTypeGroupCount; ++group) {
    // The category count is the sum of its children's counts: children of 3 and 2 records give a
    // total of 5.
    categories[group]->setText(0, QStringLiteral("%1 (%2)").arg(Message(kCategoryKeys[group])).arg(totals[group]));
    categories[group]->setExpanded(true);
    // The first child of the first non-empty group, in group order, becomes the current node.
    if (first == nullptr && categories[group]->childCount() > 0) first = categories[group]->child(0);
  }
  updatingChecks_ = false;
  // All items were created Unchecked, but selection_ may still hold ticks, so the real states are
  // derived from it here.
  UpdateTypeTreeChecks();
  if (first != nullptr) {
    ui_.TypeTree->setCurrentItem(first);
  } else {
    // With no records in any option there is no node to make current, so the file list is emptied
    // instead.
    fileModel_->SetEntries({});
  }
}

// Positions in found_ of a TypeTree node's records.
static std::vector<int> NodeRecords(const std::vector<std::vector<int>>& optionRecords, int node) {
  // The bucket is copied and node is used without a bounds check, so callers pass values read from
  // TypeTree items only.
  if (node >= 0) return optionRecords[static_cast<size_t>(node)];
  // A category value is decoded back to its group: -3 gives group 2. The group's buckets are
  // concatenated in option order, and the size bound returns an empty list when optionRecords_ is
  // still empty.
  const int group = -1 - node;
  std::vector<int> all;
  const auto options = FileTypeOptions();
  for (size_t i = 0; i < options.size() && i < optionRecords.size(); ++i) {
    if (static_cast<int>(options[i].group) == group) {
      all.insert(all.end(), optionRecords[i].begin(), optionRecords[i].end());
    }
  }
  return all;
}

// Applies the node's new tick to every record under it, so ticking a category ticks all of its
// options. The file list, the summary and the whole tree are then brought in line with selection_.
void MainWindow::OnTypeNodeChecked(QTreeWidgetItem* item) {
  // Only Checked ticks the records: Unchecked and PartiallyChecked both untick every record of the
  // node.
  const bool ticked = item->checkState(0) == Qt::Checked;
  for (int position : NodeRecords(optionRecords_, item->data(0, kNodeRole).toInt())) {
    selection_.Set(found_[static_cast<size_t>(position)], ticked);
  }
  fileModel_->RefreshChecks();
  UpdateSelectionSummary();
  UpdateTypeTreeChecks();
}

// setCheckState can report back through the tree's change signals; the flag turns such nested
// calls into no-ops until the pass ends.
void MainWindow::UpdateTypeTreeChecks() {
  if (updatingChecks_) return;
  updatingChecks_ = true;
  // A node with 4 records and 1 ticked is PartiallyChecked, 0 ticked is Unchecked, and 4 ticked is
  // Checked; a node with no records counts 0 ticked and is Unchecked.
  const auto stateOf = [this](const std::vector<int>& positions) {
    size_t ticked = 0;
    for (int position : positions) ticked += selection_.Contains(found_[static_cast<size_t>(position)]) ? 1 : 0;
    if (ticked == 0) return Qt::Unchecked;
    return ticked == positions.size() ? Qt::Checked : Qt::PartiallyChecked;
  };
  for (int i = 0; i < ui_.TypeTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* category = ui_.TypeTree->topLevelItem(i);
    category->setCheckState(0, stateOf(NodeRecords(optionRecords_, category->data(0, kNodeRole).toInt())));
    for (int j = 0; j < category->childCount(); ++j) {
      QTreeWidgetItem* node = category->child(j);
      node->setCheckState(0, stateOf(NodeRecords(optionRecords_, node->data(0, kNodeRole).toInt())));
    }
  }
  // The select-all box mirrors whether every file in the current list is ticked.
  ui_.ChkSelAll->setChecked(fileModel_->AllTicked());
  updatingChecks_ = false;
}

// Lists copies of the node's entries; the Path column is shown because one file type gathers files
// from many folders.
void MainWindow::OnTypeNodeSelected(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  std::vector<ui::FoundEntry> entries;
  for (int position : NodeRecords(optionRecords_, item->data(0, kNodeRole).toInt())) {
    entries.push_back(found_[static_cast<size_t>(position)]);
  }
  fileModel_->SetEntries(std::move(entries));
  ui_.FileList->setColumnHidden(ui::FoundFileModel::kPath, false);
  // The new list is in record order, so the header shows no sort column.
  ui_.FileList->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  ui_.ChkSelAll->setChecked(fileModel_->AllTicked());
}

// One root per scanned target that has an engine; folder contents are read only when a node is
// opened or selected.
void MainWindow::BuildDiskTree() {
  ui_.DiskTree->clear();
  folderNodes_.clear();
  pendingFolder_ = nullptr;
  for (const ScanTarget& target : scanned_) {
    // A target whose engine failed gets no root node.
    if (!target.engine) continue;
    FolderNode root;
    root.engine = target.engine.get();
    root.isRoot = true;
    root.level = 0;
    folderNodes_.push_back(root);
    auto* item = new QTreeWidgetItem(ui_.DiskTree);
    // An image target shows the file name after its last '/'; a drive target shows its driveTag as
    // a number.
    item->setText(0, target.IsImage() ? QString::fromStdString(target.imagePath).section(u'/', -1)
                                      : QStringLiteral("%1").arg(static_cast<int>(target.driveTag)));
    item->setIcon(0, QIcon(QStringLiteral(":/skin/icons/volume.png")));
    item->setData(0, kFolderRole, static_cast<int>(folderNodes_.size() - 1));
    // The expand arrow is shown before any children are known, so the user can open a node that
    // has not been read yet.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
}

// Reads a folder only to learn its subfolders; a folder that is already filled, or an index that
// is out of range, does nothing.
void MainWindow::FillFolder(QTreeWidgetItem* item) {
  const size_t index = static_cast<size_t>(item->data(0, kFolderRole).toInt());
  if (index < folderNodes_.size() && !folderNodes_[index].filled) ListFolder(item, false);
}

void MainWindow::OnFolderSelected(QTreeWidgetItem* item) {
  if (item != nullptr) ListFolder(item, true);
}

// Reads one folder on a worker thread. The finished handler runs on the window thread, adds
// subfolders once, lists the files if showFiles is set, then starts any request queued meanwhile.
void MainWindow::ListFolder(QTreeWidgetItem* item, bool showFiles) {
  const size_t index = static_cast<size_t>(item->data(0, kFolderRole).toInt());
  if (index >= folderNodes_.size()) return;
  if (listing_.isRunning()) {
    // One read at a time (they share the engine): the folder the user chose
    // last is read next; a folder to show wins over one only opened.
    if (showFiles || pendingFolder_ == nullptr) {
      // There is only one pending slot. With "show A" pending, a later "open B" keeps A; with
      // "open B" pending, a later "show C" replaces it.
      pendingFolder_ = item;
      pendingShowFiles_ = showFiles;
    }
    return;
  }
  // A copy, not a reference: the worker captures it, and folderNodes_ may reallocate as
  // AddSubfolders appends to it.
  const FolderNode node = folderNodes_[index];
  // The previous folder's files are removed at once so they are not shown under the newly selected
  // folder while it is read.
  if (showFiles) fileModel_->SetEntries({});
  // The folder is read from the scan log on a worker thread; the result
  // views wait for it (they use the same engine), the window does not.
  SetResultsBusy(true);
  // The watcher is parented to the window and removed with deleteLater in its own finished
  // handler, so each read leaves nothing behind.
  auto* watcher = new QFutureWatcher<std::vector<ui::FoundEntry>>(this);
  connect(watcher, &QFutureWatcher<std::vector<ui::FoundEntry>>::finished, this,
          [this, watcher, item, index, showFiles] {
            watcher->deleteLater();
            SetResultsBusy(false);
            if (index >= folderNodes_.size()) return;  // the results were cleared meanwhile
            std::vector<ui::FoundEntry> entries = watcher->result();
            // Subfolders are added only on the first read of a node; a later read only lists its
            // files again.
            if (!folderNodes_[index].filled) AddSubfolders(item, index, entries);
            if (showFiles) {
              fileModel_->SetEntries(std::move(entries));
              // All listed files share one folder, so the Path column is hidden.
              ui_.FileList->setColumnHidden(ui::FoundFileModel::kPath, true);
              ui_.FileList->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
              ui_.ChkSelAll->setChecked(fileModel_->AllTicked());
            }
            // The slot is cleared before the next read starts, so a request arriving during that
            // read is queued afresh.
            if (QTreeWidgetItem* next = std::exchange(pendingFolder_, nullptr)) {
              if (pendingShowFiles_) {
                ListFolder(next, true);
              } else {
                // FillFolder does nothing if the queued folder was filled meanwhile.
                FillFolder(next);
              }
            }
          });
  listing_ = QtConcurrent::run([node, thumbnails = thumbnails_] {
    // The engine is not shared: the thumbnails wait meanwhile.
    ui::ThumbnailHold hold(thumbnails);
    RecordList children;
    // A root passes no record, so its top level is listed; any other folder passes its own record
    // and depth.
    node.engine->ListChildren(node.isRoot ? nullptr : &node.record, node.level, children);
    std::vector<ui::FoundEntry> entries;
    entries.reserve(children.size());
    for (const FoundFileRecord& child : children) {
      // Each entry keeps its engine pointer so that paths, previews and recovery reach the engine
      // the record came from.
      if (IsVisible(child)) entries.push_back(ui::FoundEntry{child, node.engine});
    }
    return entries;
  });
  watcher->setFuture(listing_);
}

// Marks the node filled and appends one FolderNode per directory entry, one level deeper, each
// with a child item that stores its new index.
void MainWindow::AddSubfolders(QTreeWidgetItem* item, size_t index, const std::vector<ui::FoundEntry>& entries) {
  folderNodes_[index].filled = true;
  // Copied because the push_back calls below may reallocate folderNodes_ and would leave a
  // reference dangling.
  const FolderNode node = folderNodes_[index];
  for (const ui::FoundEntry& entry : entries) {
    if (entry.record.isDirectory == 0) continue;
    FolderNode folder;
    folder.engine = node.engine;
    folder.record = entry.record;
    folder.isRoot = false;
    folder.level = node.level + 1;
    folderNodes_.push_back(folder);
    auto* childItem = new QTreeWidgetItem(item);
    childItem->setText(0, QString::fromStdString(RecordName(entry.record)));
    childItem->setIcon(0, QIcon(QStringLiteral(":/skin/FileIcon/folder.png")));
    childItem->setData(0, kFolderRole, static_cast<int>(folderNodes_.size() - 1));
    childItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  // A folder without subfolders loses its expand arrow once it has been read.
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Calls must come in pairs: the override cursor is a stack, and each true pushes a cursor that the
// matching false pops.
void MainWindow::SetResultsBusy(bool busy) {
  ui_.ResultViews->setEnabled(!busy);
  ui_.FileListPanel->setEnabled(!busy);
  if (busy) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// Sorted by column 2 ascending, a click on 2 sorts it descending and the next click ascending
// again; a click on column 3 always starts ascending.
void MainWindow::OnHeaderClicked(int column) {
  // Each click on the same column turns the order round.
  Qt::SortOrder order = Qt::AscendingOrder;
  if (fileModel_->SortColumn() == column && fileModel_->SortOrder() == Qt::AscendingOrder) {
    order = Qt::DescendingOrder;
  }
  fileModel_->SortBy(column, order);
  ui_.FileList->horizontalHeader()->setSortIndicator(column, order);
}

void MainWindow::OnRowSelected() {
  const QModelIndex current = ui_.FileList->currentIndex();
  if (!current.isValid()) return;
  const ui::FoundEntry& entry = fileModel_->EntryAtRow(current.row());
  // A folder row has no content to show, so a fixed text replaces the preview.
  if (entry.record.isDirectory != 0) {
    ui_.PreviewPane->ShowText(Message(keys::kMsgPreviewFolder));
    return;
  }
  Preview(entry);
}

// Shows either the list or the thumbnail grid, never both, and keeps the toggle button in step
// when the view is switched from elsewhere.
void MainWindow::ShowThumbnails(bool shown) {
  ui_.FileList->setVisible(!shown);
  ui_.ThumbGrid->setVisible(shown);
  if (ui_.ThumbBtn->isChecked() != shown) ui_.ThumbBtn->setChecked(shown);
  if (shown && ui_.FileList->currentIndex().isValid()) {
    // The grid's current cell is taken from the list's row number in gridModel_.
    ui_.ThumbGrid->setCurrentIndex(gridModel_->index(ui_.FileList->currentIndex().row(), ui::FoundFileModel::kName));
  }
}

// Recovery is possible only with at least one tick; the summary then shows the total size and the
// count.
void MainWindow::UpdateSelectionSummary() {
  const size_t count = selection_.Count();
  ui_.BtnRecover->setEnabled(count > 0);
  if (count == 0) {
    ui_.SelectedFileInfo->setText(Message(keys::kMsgNothingSelected));
  } else {
    ui_.SelectedFileInfo->setText(
        FillFormat(Message(keys::kMsgSelectionSummary),
                   {QString::fromStdString(FormatSize(static_cast<int64_t>(selection_.TotalBytes()))),
                    QString::number(count)}));
  }
}

// Finds the listed volume with the same drive and start sector and turns the name after its last
// '/' into a device number, "/dev/sdb1" giving "sdb1"; with no '/' the whole path is used, and
// with no match it returns 0.
uint64_t MainWindow::DeviceOfTarget(const ScanTarget& target) const {
  for (const ListedTarget& listed : listed_) {
    if (listed.kind == ListedTarget::kVolume && listed.driveNumber == target.driveNumber &&
        listed.volume.start == target.startSector) {
      const std::string& path = listed.volume.devicePath;
      return DeviceNumberOfName(path.substr(path.rfind('/') + 1));
    }
  }
  return 0;
}

QString MainWindow::PathOf(const ui::FoundEntry& entry) const {
  std::string path;
  // Without an engine, or if GetFullPath leaves it empty, the path is an empty string.
  if (entry.engine != nullptr) entry.engine->GetFullPath(entry.record, path);
  return QString::fromStdString(path);
}

void MainWindow::Recover() {
  if (selection_.Count() > 0) RecoverItems(selection_.Items());
}

// checkingDestination_ refuses a second recovery while a destination is still being checked; a set
// chooseDestination_ replaces the folder dialog.
void MainWindow::RecoverItems(std::vector<RecoveryItem> items) {
  if (items.empty() || checkingDestination_) return;
  QString destination = chooseDestination_
                            ? chooseDestination_()
                            : QFileDialog::getExistingDirectory(this, QStringLiteral("Select location for recovery"),
                                                                QDir::homePath(), QFileDialog::ShowDirsOnly);
  // A cancelled dialog gives an empty string. Trailing separators are then stripped while keeping
  // a lone root, so "/media/x/" becomes "/media/x".
  if (destination.isEmpty()) return;
  while (destination.size() > 1 && (destination.endsWith(u'/') || destination.endsWith(u'\\'))) destination.chop(1);
  // Writing onto a scanned volume can overwrite what is being recovered.
  // Asking the destination's device may wait on a slow or vanished disk:
  // that runs away from the window thread.
  std::vector<uint64_t> scannedDevices;
  for (const ScanTarget& target : scanned_) {
    // Image targets are left out, since they are read from a file rather than a scanned device; an
    // unmatched volume adds 0, which never matches because a device id of 0 makes the worker
    // return false.
    if (!target.IsImage()) scannedDevices.push_back(DeviceOfTarget(target));
  }
  // Paired with SetCheckingDestination(false) at the start of the result callback.
  SetCheckingDestination(true);
  RunOffWindowThread<bool>(
      this,
      [folder = destination.toStdString(), scannedDevices] {
        uint64_t device = 0;
        // If the device cannot be found, the destination counts as not on a scanned volume, and
        // recovery goes ahead without asking.
        if (GetDeviceIdOfPath(folder, device) != 0 || device == 0) return false;
        return std::find(scannedDevices.begin(), scannedDevices.end(), device) != scannedDevices.end();
      },
      [this, destination, items = std::move(items)](bool onScannedVolume) {
        SetCheckingDestination(false);
        if (onScannedVolume &&
            ui::ShowMessage(this, ui::MessageKind::kConfirm, Message(keys::kMsgRecoverOntoSource)) != ui::kAnswerYes) {
          return;
        }
        // The hold keeps thumbnails from using the engines while the recovery window runs.
        ui::ThumbnailHold hold(thumbnails_);
        RecoveryWindow window(items, destination.toStdString(), this);
        window.Run();
      });
}

}  // namespace pictorix::app
