// pictorix-screenshots OUTPUT_FOLDER CARD_IMAGE: runs the real main window
// through each page on a card image (scan for photos, results by type and
// by folder, everything ticked, preview, recovery, thumbnail grid, preview
// window, image window) and saves a PNG of every step.
// scripts/screenshots runs it under Xvfb.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "app/MainWindow.h"
#include "app/CreateImageWindow.h"
#include "app/PreviewDisplay.h"
#include "app/PreviewProcessWindow.h"
#include "app/PreviewWindow.h"
#include "app/RecoveryWindow.h"
#include "ui/PreviewPane.h"
#include "app/ScanWindow.h"
#include "support/AppTestSupport.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

// Set once from the first argument before any Save; every PNG is written there.
QString outputFolder;

void Save(QWidget* widget, const char* name) {
  // Lets pending layout and painting finish so the grab shows the latest state.
  QApplication::processEvents();
  const QString path = outputFolder + u'/' + QString::fromLatin1(name) + QStringLiteral(".png");
  // A failed write is reported but the tour goes on; the path is printed either way.
  if (!widget->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

}  // namespace

// Returns 2 on missing arguments and 1 when the scan or the recovery does not finish within five
// minutes; other waits that time out are not checked and the shot is taken as things stand.
int main(int argc, char** argv) {
  // Xvfb has no sound device: the media player plays into the fake sink.
  if (qEnvironmentVariableIsEmpty("GST_PLUGIN_FEATURE_RANK")) qputenv("GST_PLUGIN_FEATURE_RANK", "fakeaudiosink:MAX");
  QApplication application(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: pictorix-screenshots OUTPUT_FOLDER CARD_IMAGE\n");
    return 2;
  }
  outputFolder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(outputFolder);
  QTemporaryDir root;
  // Settings and data live in a temporary folder, so the shots do not depend on the user's own.
  UsePrivateFolders(root.path());
  LoadTestSkin(application);

  app::MainWindow window;
  window.resize(900, 560);
  window.show();
  // The condition never holds, so this is a 300 ms pause that keeps processing events while the
  // window settles.
  WaitUntil([] { return false; }, 300);
  Save(&window, "01-home");

  window.AddImage(QString::fromLocal8Bit(argv[2]));
  auto* diskList = window.findChild<QTreeWidget*>(QStringLiteral("DiskList"));
  // The image counts as added once the disk list has a current item; waits up to 20 s.
  WaitUntil([&] { return diskList->currentItem() != nullptr; }, 20000);
  window.findChild<QPushButton*>(QStringLiteral("BtnRecoverMode"))->click();
  Save(&window, "02-targets");

  window.findChild<QPushButton*>(QStringLiteral("BtnAdvanceScan"))->click();
  // Each click flips its checkbox, so the audio and video options end up opposite to their
  // defaults.
  window.findChild<QCheckBox*>(QStringLiteral("OptAudioFile"))->click();
  window.findChild<QCheckBox*>(QStringLiteral("OptVideoFile"))->click();
  Save(&window, "03-file-types");

  // The scan window once its bar has moved (the card scans in a moment).
  int savedAt = -1;
  QTimer watch;
  watch.setInterval(1);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* scan = TopModal<app::ScanWindow>();
    if (scan == nullptr) return;
    const int value = scan->findChild<QProgressBar*>(QStringLiteral("progress"))->value();
    // Saves the first sight of the scan window, then again on each rise of the bar while the last
    // saved value is below 20: values 0, 5 and 25 give three shots, and none follow 25.
    if (savedAt < 0 || (savedAt < 20 && value > savedAt)) {
      savedAt = value;
      Save(scan, "04-scan");
    }
  });
  watch.start();
  bool shown = false;
  // resultsShown marks the end of the scan; the watch is stopped after it.
  QObject::connect(&window, &app::MainWindow::resultsShown, [&] { shown = true; });
  RunSoon([&] { window.findChild<QPushButton*>(QStringLiteral("BtnScan"))->click(); });
  // The click runs from the event loop, so the modal scan window does not block the wait here.
  if (!WaitUntil([&] { return shown; }, 300000)) return 1;
  watch.stop();
  WaitUntil([] { return false; }, 200);
  Save(&window, "05-results");

  auto* typeTree = window.findChild<QTreeWidget*>(QStringLiteral("TypeTree"));
  typeTree->topLevelItem(0)->setCheckState(0, Qt::Checked);
  Save(&window, "06-results-ticked");

  auto* resultViews = window.findChild<QTabWidget*>(QStringLiteral("ResultViews"));
  resultViews->setCurrentIndex(1);
  auto* diskTree = window.findChild<QTreeWidget*>(QStringLiteral("DiskTree"));
  if (diskTree->topLevelItemCount() > 0) {
    diskTree->topLevelItem(0)->setExpanded(true);
    diskTree->setCurrentItem(diskTree->topLevelItem(0));
    // The folder is read on a worker thread; the views are disabled meanwhile.
    // The list shows the root's folders once their read is done.
    WaitUntil(
        [&] {
          const auto& model = window.FileListModel();
          // Done when the views are enabled again and the first entry is a directory.
          return resultViews->isEnabled() && model.EntryCount() > 0 && model.EntryAt(0).record.isDirectory != 0;
        },
        20000);
  }
  Save(&window, "07-folders");

  // The preview of a found photo, after its loading window.
  window.findChild<QTabWidget*>(QStringLiteral("ResultViews"))->setCurrentIndex(0);
  WaitUntil([&] { return window.FileListModel().EntryCount() > 0; }, 20000);
  auto* fileList = window.findChild<QTableView*>(QStringLiteral("FileList"));
  auto* preview = window.findChild<ui::PreviewPane*>(QStringLiteral("PreviewPane"));
  // The loading window may show only briefly, so it is polled every millisecond and saved the
  // first time only.
  bool previewSaved = false;
  QTimer previewWatch;
  previewWatch.setInterval(1);
  QObject::connect(&previewWatch, &QTimer::timeout, [&] {
    if (auto* loading = TopModal<app::PreviewProcessWindow>(); loading != nullptr && !previewSaved) {
      previewSaved = true;
      Save(loading, "08-preview-loading");
    }
  });
  previewWatch.start();
  RunSoon([&] { fileList->setCurrentIndex(fileList->model()->index(0, 0)); });
  // Waits up to a minute for a picture in the pane and for the loading window to close.
  WaitUntil([&] { return !preview->Picture().isNull() && QApplication::activeModalWidget() == nullptr; }, 60000);
  previewWatch.stop();
  Save(&window, "09-preview");
  // Switches the pane to fit-to-pane for a second shot of the same photo.
  preview->SetFitToPane(true);
  Save(&window, "10-preview-fit");

  QTemporaryDir destination;
  window.SetDestinationChooser([&] { return destination.path(); });
  bool recovered = false;
  QTimer finish;
  finish.setInterval(10);
  QObject::connect(&finish, &QTimer::timeout, [&] {
    auto* recovery = TopModal<app::RecoveryWindow>();
    if (recovery == nullptr) return;
    auto* button = recovery->findChild<QPushButton*>(QStringLiteral("FinishBtn"));
    if (!button->isEnabled()) return;
    finish.stop();
    recovery->findChild<QPushButton*>(QStringLiteral("DetailBtn"))->setChecked(true);
    Save(recovery, "11-recovery");
    recovered = true;
    button->click();
  });
  finish.start();
  RunSoon([&] { window.findChild<QPushButton*>(QStringLiteral("BtnRecover"))->click(); });
  // Like the scan, the recovery must finish within five minutes or the tour ends with 1.
  if (!WaitUntil([&] { return recovered; }, 300000)) return 1;

  // The thumbnail grid of the found photos, once their pictures are made.
  window.findChild<QTabWidget*>(QStringLiteral("ResultViews"))->setCurrentIndex(0);
  typeTree->setCurrentItem(typeTree->topLevelItem(0));
  // Waits for the listed files of the first type, not folders, before the grid is shown.
  WaitUntil([&] { return window.FileListModel().EntryCount() > 0 &&
                         window.FileListModel().EntryAt(0).record.isDirectory == 0; }, 20000);
  auto* thumbButton = window.findChild<QPushButton*>(QStringLiteral("ThumbBtn"));
  // The same button is clicked again after the shot to leave the grid.
  thumbButton->click();
  ui::ThumbnailGridModel& grid = window.ThumbnailModel();
  WaitUntil(
      [&] {
        for (int row = 0; row < grid.rowCount(); ++row) {
          const ui::FoundEntry& entry = window.FileListModel().EntryAtRow(row);
          // The decoration value is dropped; the wait is decided by ThumbnailShown.
          grid.data(grid.index(row, 0), Qt::DecorationRole);
          // Rows that have no thumbnail never hold up the wait.
          if (ui::ThumbnailSource::HasThumbnail(entry) && !grid.ThumbnailShown(row)) return false;
        }
        return true;
      },
      60000);
  WaitUntil([] { return false; }, 200);
  Save(&window, "13-thumbnails");
  thumbButton->click();

  // The preview window opened on the first photo of the list.
  int photoRow = -1;
  for (int row = 0; row < window.FileListModel().rowCount() && photoRow < 0; ++row) {
    // The first row with a thumbnail is taken as the first photo; when none is found, photoRow
    // stays -1 and the preview window is skipped.
    if (ui::ThumbnailSource::HasThumbnail(window.FileListModel().EntryAtRow(row))) photoRow = row;
  }
  bool previewWindowSaved = false;
  QTimer previewWindowWatch;
  previewWindowWatch.setInterval(10);
  QObject::connect(&previewWindowWatch, &QTimer::timeout, [&] {
    auto* shownWindow = qobject_cast<app::PreviewWindow*>(QApplication::activeModalWidget());
    if (shownWindow == nullptr) return;
    if (shownWindow->findChild<ui::PreviewPane*>(QStringLiteral("PreviewPane"))->Picture().isNull()) return;
    previewWindowWatch.stop();
    Save(shownWindow, "14-preview-window");
    previewWindowSaved = true;
    // Rejected from the event loop after this slot returns, which closes the dialog and lets the
    // wait end.
    QTimer::singleShot(0, shownWindow, &QDialog::reject);
  });
  if (photoRow >= 0) {
    previewWindowWatch.start();
    RunSoon([&] { emit fileList->activated(window.FileListModel().index(photoRow, 0)); });
    WaitUntil([&] { return previewWindowSaved && QApplication::activeModalWidget() == nullptr; }, 60000);
  }

  // The image window as it opens, before the first estimate of the time left.
  ImageSource source;
  source.devicePath = argv[2];
  // Sectors of 512 bytes; integer division drops a partial last sector, so a 1,000,000-byte image
  // gives 1953.
  source.sectorCount = static_cast<uint64_t>(QFileInfo(QString::fromLocal8Bit(argv[2])).size() / 512);
  // The image file is named inside the recovery destination folder; the window is shown without
  // running it as a modal.
  app::CreateImageWindow imageWindow(source, (destination.path() + QStringLiteral("/Physical Disk 2.img")).toStdString(),
                                     &window);
  imageWindow.show();
  // Shot 12 is taken after 13 and 14, so the file names do not follow the order of the tour.
  Save(&imageWindow, "12-create-image");

  // The media player in the preview pane, a second into a clip.
  const QString clip = QStringLiteral(PICTORIX_FIXTURE_DIR "/player/clip.mp4");
  // The player shot is skipped when the clip fixture was not built.
  if (QFileInfo::exists(clip)) {
    ui::PreviewPane pane;
    pane.SetMediaTexts(app::PlayerTexts());
    pane.resize(420, 360);
    pane.show();
    pane.ShowMedia(clip, QStringLiteral("MVI_0042.MP4"), QStringLiteral("MVI_0042.MP4\n37 KB"));
    // Waits until more than 1000 ms of the clip have played, or until the player reports failure.
    WaitUntil([&] { return pane.MediaPlayer()->Player()->position() > 1000 || pane.MediaPlayer()->Failed(); }, 20000);
    pane.MediaPlayer()->findChild<QPushButton*>(QStringLiteral("PlayBtn"))->click();
    WaitUntil([] { return false; }, 200);
    // The video is drawn in a window of its own, which only the screen shows.
    QApplication::processEvents();
    // Written directly rather than through Save, with the same reports on failure and success.
    const QString path = outputFolder + QStringLiteral("/15-media-player.png");
    if (!QApplication::primaryScreen()->grabWindow(pane.winId()).save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
    std::printf("%s\n", qPrintable(path));
  }
  return 0;
}
