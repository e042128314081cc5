#pragma once
// The main window: a wizard from "what to do" over "which disk" and "which
// file types" to "here is what was found". It owns the list of targets and
// the engines of the last scan, and starts the job windows.
#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/PreviewDisplay.h"
#include "app/jobs/ImageJob.h"
#include "app/jobs/ScanJob.h"
#include "disk/VolumeList.h"
#include "platform/DiskAccessBroker.h"
#include "ui/FoundFileModel.h"
#include "ui/FoundSelection.h"
#include "ui/ThumbnailGridModel.h"
#include "ui/ThumbnailSource.h"
#include "ui_MainWindow.h"

class QCheckBox;
class QMenu;
class QTreeWidgetItem;

namespace pictorix::app {

class DeviceMonitor;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  enum Page { kHomePage = 0, kTargetPage = 1, kFileTypePage = 2, kResultPage = 3 };
  enum Mode { kRecoverMode = 0, kCreateImageMode = 1 };

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // Adds an image file to "DiskList" as a target (its tag: 1001, 1002, ...).
  void AddImage(const QString& path);
  // Selects the "DiskList" row of an image or a device path ("/dev/sdb1"); false when none shows it.
  bool SelectTarget(const QString& pathOrDevice);
  void ShowPage(int page);
  int CurrentPage() const { return page_; }
  // Reads the disks again (on a worker thread); `arrival` selects a new removable volume.
  void RefreshDisks(bool arrival = false);
  // Switches the language of every text of the window at once.
  void SwitchLanguage(const std::string& name);
  // The folder the ticked files are recovered into; a folder dialog unless replaced.
  void SetDestinationChooser(std::function<QString()> chooser) { chooseDestination_ = std::move(chooser); }
  // The path of a new image file, given the suggested one; the save dialog unless replaced.
  void SetImagePathChooser(std::function<QString(const QString&)> chooser) { chooseImagePath_ = std::move(chooser); }
  // What the image destination checks learn about a path; ProbeDestination unless replaced.
  using DestinationProbe = std::function<DestinationFacts(const ImageSource&, const std::string&)>;
  void SetDestinationProbe(DestinationProbe probe) { probeDestination_ = std::move(probe); }
  // Whether this user may read a device node or image file, and whether it
  // is a block device (which the disk service may open); the node's own
  // rights unless replaced.
  enum class Readability { kReadable, kUnreadableDevice, kUnreadableFile };
  void SetReadabilityCheck(std::function<Readability(const std::string&)> check) { readableCheck_ = std::move(check); }
  // True while the disk service is being asked to open a disk (off the window thread).
  bool AskingDiskAccess() const { return askingDiskAccess_; }
  // True while a chosen destination is being checked (off the window thread).
  bool CheckingDestination() const { return checkingDestination_; }
  // The extensions ticked on the file-type page.
  std::vector<std::string> ChosenExtensions() const;
  // The found records, target after target, of the last listing.
  const std::vector<ui::FoundEntry>& Found() const { return found_; }
  ui::FoundFileModel& FileListModel() { return *fileModel_; }
  ui::ThumbnailGridModel& ThumbnailModel() { return *gridModel_; }
  ui::FoundSelection& Selection() { return selection_; }
  const std::vector<ScanTarget>& ScannedTargets() const { return scanned_; }
  void RaiseFromOtherInstance();

 signals:
  // After a scan and its listing ended and the result page shows.
  void resultsShown();
  // After "DiskList" was filled again.
  void disksListed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One row of "DiskList" that can be scanned.
  struct ListedTarget {
    enum Kind { kDisk, kVolume, kImage } kind = kVolume;
    int driveNumber = -1;
    VolumeEntry volume;     // kVolume
    std::string imagePath;  // kImage
    char16_t imageTag = 0;
  };
  struct ImageFile {
    std::string path;
    char16_t tag;
  };
  // A folder of "DiskTree" and where its contents come from.
  struct FolderNode {
    IFileRecoveryParse* engine = nullptr;
    FoundFileRecord record{};
    bool isRoot = true;
    int level = 0;      // level of the folder's children
    bool filled = false;
  };

  // Window and texts (MainWindow.cpp)
  void ConnectControls();
  void ApplyTexts();
  void ApplyPageTexts();
  void SetMode(Mode mode);
  void GoNext();
  void GoBack();
  void BuildAssistMenu();
  void BuildFileTypeOptions();
  void OnGroupToggled(int group, bool checked);

  // Targets (MainWindowTargets.cpp)
  void FillDiskList(const std::vector<VolumeEntry>& volumes, bool arrival);
  void ShowTargetInfo();
  const ListedTarget* SelectedTarget() const;
  std::vector<ScanTarget> TargetsToScan(const ListedTarget& selected) const;
  QString UnreadableReason(const ListedTarget& selected) const;
  // Disks this user may not read (MainWindowDiskAccess.cpp): the target's
  // device nodes or image that can be neither read nor were opened by the
  // disk service this run.
  std::vector<std::pair<std::string, Readability>> UnreadableDevices(const ListedTarget& target) const;
  // False when the target can be read. Otherwise true, and the disk service
  // is asked off the window thread; `retry` runs once it has opened every
  // device, a refusal shows its message.
  bool NeedsDiskAccess(const ListedTarget& target, const std::function<void()>& retry);
  void SetAskingDiskAccess(bool asking);
  void LoadImage();
  // Create-image mode (MainWindowImage.cpp).
  void CreateImage();
  bool ImageSourceOf(const ListedTarget& selected, ImageSource& source, QString& suggestedName) const;
  // The save dialog, then the destination checks on a worker thread; a
  // refused destination shows its message and opens the dialog again.
  void AskImagePath(const ImageSource& source, const QString& suggested);
  void CopyIntoImage(const ImageSource& source, const QString& path);
  void SetCheckingDestination(bool checking);
  void StartScan();

  // Results (MainWindowResults.cpp)
  void ClearResults();
  void ShowResults(std::vector<ui::FoundEntry> found);
  void BuildTypeTree();
  void BuildDiskTree();
  void FillFolder(QTreeWidgetItem* item);
  void OnTypeNodeChecked(QTreeWidgetItem* item);
  void OnTypeNodeSelected(QTreeWidgetItem* item);
  void OnFolderSelected(QTreeWidgetItem* item);
  // Reads a folder on a worker thread; adds its subfolders to the tree and,
  // when asked, lists its contents.
  void ListFolder(QTreeWidgetItem* item, bool showFiles);
  void AddSubfolders(QTreeWidgetItem* item, size_t index, const std::vector<ui::FoundEntry>& entries);
  void SetResultsBusy(bool busy);
  void OnHeaderClicked(int column);
  void OnRowSelected();
  // Preview (MainWindowPreview.cpp): loads the file in its progress window
  // and shows a picture, or its first bytes as text.
  void Preview(const ui::FoundEntry& entry);
  // The preview window over the files of the shown page, from the opened row.
  void OpenPreviewWindow(const QModelIndex& index);
  void UpdateSelectionSummary();
  // The thumbnail grid in place of the list ("ThumbBtn").
  void ShowThumbnails(bool shown);
  void UpdateTypeTreeChecks();
  void Recover();
  // The folder dialog, the check that it is not on a scanned volume (off the
  // window thread), then the recovery window for `items`.
  void RecoverItems(std::vector<RecoveryItem> items);
  QString PathOf(const ui::FoundEntry& entry) const;
  // Device number of a scanned volume's block device (0 when unknown).
  uint64_t DeviceOfTarget(const ScanTarget& target) const;

  Ui::MainWindow ui_;
  Mode mode_ = kRecoverMode;
  int page_ = kHomePage;
  bool scanFromFileTypes_ = false;
  bool scanning_ = false;
  std::vector<ListedTarget> listed_;
  std::vector<ImageFile> images_;
  int imageCounter_ = 1000;
  std::vector<std::string> knownDevices_;
  std::vector<ScanTarget> scanned_;
  std::vector<ui::FoundEntry> found_;
  std::vector<std::vector<int>> optionRecords_;  // per file-type option: positions in found_
  std::vector<QCheckBox*> optionBoxes_;
  std::vector<FolderNode> folderNodes_;
  ui::FoundSelection selection_;
  ui::FoundFileModel* fileModel_ = nullptr;
  ui::ThumbnailSource* thumbnails_ = nullptr;
  ui::ThumbnailGridModel* gridModel_ = nullptr;
  QMenu* assistMenu_ = nullptr;
  std::unique_ptr<DeviceMonitor> deviceMonitor_;
  QTimer settleTimer_;
  bool arrivalPending_ = false;
  QFutureWatcher<std::vector<VolumeEntry>> diskWatcher_;
  QFuture<std::vector<ui::FoundEntry>> listing_;
  // A folder asked for while another was being read: read next, never dropped.
  QTreeWidgetItem* pendingFolder_ = nullptr;
  bool pendingShowFiles_ = false;
  bool diskRefreshQueued_ = false;
  bool queuedArrival_ = false;
  bool updatingChecks_ = false;
  bool previewing_ = false;
  std::function<QString()> chooseDestination_;
  std::function<QString(const QString&)> chooseImagePath_;
  DestinationProbe probeDestination_;
  bool checkingDestination_ = false;
  std::function<Readability(const std::string&)> readableCheck_;
  std::set<std::string> granted_;  // devices the disk service opened this run
  bool askingDiskAccess_ = false;
};

// The message after the disk service did not open a disk: what it said,
// then the other ways to get access.
QString DiskAccessRefusalText(const BrokerResult& answer);

}  // namespace pictorix::app
