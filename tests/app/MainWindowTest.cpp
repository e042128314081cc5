// The real main window, driven by its control names, on the demo card:
// scan for photos, compare the type tree with pictorix-cli, recover and
// compare with the original photos; cancelling a scan both ways.
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QTableView>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "app/FileTypeOptions.h"
#include "app/MainWindow.h"
#include "app/RecoveryWindow.h"
#include "app/ScanWindow.h"
#include "engine/FileCategory.h"
#include "support/AppTestSupport.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

// Five minutes, the limit for each scan and for the recovery.
constexpr int kScanTimeoutMs = 300000;

// The count shown as "caption (N)".
int CountOf(const QTreeWidgetItem* item) {
  const QString text = item->text(0);
  const qsizetype open = text.lastIndexOf(u'(');
  // Takes the text between the last "(" and the final character: "JPG (12)" has size 8 and "(" at
  // 4, so mid(5, 2) gives "12".
  return text.mid(open + 1, text.size() - open - 2).toInt();
}

// Node counts of TypeTree by option index.
QMap<int, int> TypeTreeCounts(const QTreeWidget* tree) {
  // Only the second-level nodes are counted, keyed by the option index in their UserRole data; the
  // category nodes at the top are skipped.
  QMap<int, int> counts;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* category = tree->topLevelItem(i);
    for (int j = 0; j < category->childCount(); ++j) {
      counts[category->child(j)->data(0, Qt::UserRole).toInt()] = CountOf(category->child(j));
    }
  }
  return counts;
}

// names carry the folder path and serve for complete scans; files leave it out, so that a
// cancelled scan, which may not know a file's folder yet, can still be matched.
struct ScanOutcome {
  QMap<int, int> counts;
  QStringList names;  // every found record "folder/name size", sorted
  QStringList files;  // every found record "name size", sorted
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  QString card_;
  // Filled by the first test and read by later ones, so the slots depend on running in their
  // declared order.
  ScanOutcome uninterrupted_;

  // Loads the card, keeps only the photo options, and starts a scan from
  // the file-type page; `whileScanning` runs while the scan window is up
  // until it answers true.
  ScanOutcome Scan(app::MainWindow& window, const std::function<bool(app::ScanWindow*)>& whileScanning = {}) {
    // QVERIFY returns from its function without a value, so it is wrapped in a lambda; on failure
    // only the lambda returns, and the outcome is built from whatever the window holds.
    [&] { QVERIFY(ScanForPhotos(window, card_, whileScanning, kScanTimeoutMs)); }();
    ScanOutcome outcome;
    outcome.counts = TypeTreeCounts(window.findChild<QTreeWidget*>(QStringLiteral("TypeTree")));
    for (const ui::FoundEntry& entry : window.Found()) {
      std::string folder;
      // GetFullPath writes the record's folder, which is put directly before the name, with no
      // separator added here.
      entry.engine->GetFullPath(entry.record, folder);
      outcome.files << QStringLiteral("%1 %2").arg(QString::fromStdString(RecordName(entry.record))).arg(entry.record.size);
      outcome.names << QStringLiteral("%1%2 %3").arg(QString::fromStdString(folder), QString::fromStdString(RecordName(entry.record))).arg(entry.record.size);
    }
    // Sorting makes the lists comparable whatever order the records were reported in.
    outcome.names.sort();
    outcome.files.sort();
    return outcome;
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    UsePrivateFolders(root_.path());
    LoadTestSkin(*qApp);
    card_ = DemoCardPath();
    if (card_.isEmpty()) QSKIP("the demo card could not be built (mkfs.vfat, mtools and ImageMagick are needed)");
  }

  void scanFindsWhatTheCliFindsAndRecoversOriginals() {
    app::MainWindow window;
    window.show();
    uninterrupted_ = Scan(window);
    QCOMPARE(window.CurrentPage(), int(app::MainWindow::kResultPage));

    // The command line's search over the same card and the same extensions.
    std::vector<std::string> extensions = window.ChosenExtensions();
    // The types are the extensions of the photo options that Scan kept, so both searches cover the
    // same extensions.
    QStringList types;
    for (const std::string& extension : extensions) types << QString::fromStdString(extension);
    int exitCode = -1;
    const QByteArray json = RunProgram(QStringLiteral(PICTORIX_CLI_PATH),
                                       {QStringLiteral("search"), card_, QStringLiteral("--types"), types.join(u','),
                                        QStringLiteral("--json")}, &exitCode);
    QCOMPARE(exitCode, 0);
    QMap<int, int> cliCounts;
    const QJsonObject cli = QJsonDocument::fromJson(json).object();
    for (const QJsonValue record : cli.value(QStringLiteral("records")).toArray()) {
      const std::string name = record.toObject().value(QStringLiteral("name")).toString().toStdString();
      // Each CLI record is counted under the option its extension maps to, the same key
      // TypeTreeCounts uses, so the two maps compare directly.
      ++cliCounts[app::OptionOfExtension(ExtensionOf(name))];
    }
    // Without this, two empty maps would also compare equal.
    QVERIFY(cli.value(QStringLiteral("files")).toInt() > 0);
    QCOMPARE(uninterrupted_.counts, cliCounts);

    // Tick everything: the photo category node ticks all its files.
    auto* typeTree = window.findChild<QTreeWidget*>(QStringLiteral("TypeTree"));
    // Ticking top-level node 0, the photo category, ticks every found file, so the selection count
    // equals Found().size().
    typeTree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    QCOMPARE(window.Selection().Count(), window.Found().size());
    auto* recover = window.findChild<QPushButton*>(QStringLiteral("BtnRecover"));
    QVERIFY(recover->isEnabled());
    QVERIFY(window.findChild<QCheckBox*>(QStringLiteral("ChkSelAll"))->isChecked());

    QTemporaryDir destination;
    // The chooser returns the temporary folder with a trailing slash, and the recovered files are
    // then looked for there.
    window.SetDestinationChooser([&] { return destination.path() + QStringLiteral("/"); });
    bool finished = false;
    // The recovery window is modal, so a 10 ms timer polls for it and clicks FinishBtn once it is
    // enabled; it stops itself first so the click happens only once.
    auto* watch = new QTimer(&window);
    watch->setInterval(10);
    connect(watch, &QTimer::timeout, [&] {
      auto* recovery = TopModal<app::RecoveryWindow>();
      if (recovery == nullptr) return;
      auto* finish = recovery->findChild<QPushButton*>(QStringLiteral("FinishBtn"));
      if (finish->isEnabled()) {
        watch->stop();
        finished = true;
        finish->click();
      }
    });
    watch->start();
    RunSoon([&] { recover->click(); });
    // Done once FinishBtn was clicked and no modal window is left open.
    QVERIFY(WaitUntil([&] { return finished && QApplication::activeModalWidget() == nullptr; }, kScanTimeoutMs));

    // Every recovered photo is one of the originals, byte for byte, and
    // every photo deleted from the card is back.
    QMap<QString, QString> originals;  // digest -> name
    for (const QString& name : QDir(DemoSourcesFolder()).entryList(QDir::Files)) {
      // Keyed by digest, so a recovered file is matched by its content whatever name it was given.
      originals[FileDigest(DemoSourcesFolder() + u'/' + name)] = name;
    }
    QStringList recovered;
    QDirIterator files(destination.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = files.next();
      const QString digest = FileDigest(path);
      QVERIFY2(originals.contains(digest), qPrintable(path + QStringLiteral(" matches no original photo")));
      recovered << originals[digest];
    }
    // Every found record must give exactly one file in the destination, subfolders included.
    QCOMPARE(recovered.size(), int(window.Found().size()));
    // These four were deleted from the demo card, so finding them shows that deleted photos came
    // back.
    for (const char* deleted : {"IMG_0002.JPG", "IMG_0004.JPG", "Ceremony and vows 1.jpg", "Ceremony and vows 3.jpg"}) {
      QVERIFY2(recovered.contains(QString::fromLatin1(deleted)), deleted);
    }
  }

  void folderViewListsFoldersAboveFilesInBothSizeOrders() {
    // A card whose root holds deleted files beside folders.
    const QString card = QStringLiteral(PICTORIX_FIXTURE_DIR "/fat32.img");
    if (!QFile::exists(card)) QSKIP("the fat32.img fixture is missing (run the fixture scripts)");
    app::MainWindow window;
    window.show();
    QVERIFY(ScanForPhotos(window, card));
    auto* diskTree = window.findChild<QTreeWidget*>(QStringLiteral("DiskTree"));
    QCOMPARE(diskTree->topLevelItemCount(), 1);
    // Making the root current loads its listing into the model that FileListModel returns.
    diskTree->setCurrentItem(diskTree->topLevelItem(0));
    ui::FoundFileModel& model = window.FileListModel();
    QVERIFY(WaitUntil([&] { return model.EntryCount() > 0; }, 20000));
    // Returns the number of folders when all of them come before every file, and -1 otherwise:
    // dir, dir, file gives 2; dir, file, dir gives -1.
    const auto foldersFirst = [&model] {
      bool fileSeen = false;
      int folders = 0;
      for (int i = 0; i < model.EntryCount(); ++i) {
        const bool folder = model.EntryAt(i).record.isDirectory != 0;
        if (folder && fileSeen) return -1;
        fileSeen = fileSeen || !folder;
        folders += folder ? 1 : 0;
      }
      return folders;
    };
    QVERIFY(foldersFirst() > 0);
    // Together with the line above, the root must list at least one folder and at least one file.
    QVERIFY(foldersFirst() < model.EntryCount());
    auto* header = window.findChild<QTableView*>(QStringLiteral("FileList"))->horizontalHeader();
    // The first click on the size header is expected to sort ascending and the second descending.
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      // The click lands 5 px inside the size section, halfway down the header.
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(ui::FoundFileModel::kSize) + 5, header->height() / 2));
      QCOMPARE(model.SortColumn(), int(ui::FoundFileModel::kSize));
      QCOMPARE(model.SortOrder(), order);
      QVERIFY(foldersFirst() > 0);
      // Starting at the extreme value lets the first file pass the comparison in either order.
      uint64_t previous = order == Qt::AscendingOrder ? 0 : UINT64_MAX;
      // Starts at the folder count, the index of the first file, since only the files are checked
      // for size order.
      for (int i = foldersFirst(); i < model.EntryCount(); ++i) {
        const uint64_t size = model.EntryAt(i).record.size;
        QVERIFY(order == Qt::AscendingOrder ? size >= previous : size <= previous);
        previous = size;
      }
    }
    // Expanding the root showed its folders in the tree.
    QVERIFY(diskTree->topLevelItem(0)->childCount() > 0);
  }

  void aFolderChosenWhileAnotherIsReadIsShown() {
    const QString card = QStringLiteral(PICTORIX_FIXTURE_DIR "/fat32.img");
    if (!QFile::exists(card)) QSKIP("the fat32.img fixture is missing (run the fixture scripts)");
    app::MainWindow window;
    window.show();
    QVERIFY(ScanForPhotos(window, card));
    auto* diskTree = window.findChild<QTreeWidget*>(QStringLiteral("DiskTree"));
    QCOMPARE(diskTree->topLevelItemCount(), 1);
    // Opening the root starts its read; choosing it at once must not be lost.
    diskTree->topLevelItem(0)->setExpanded(true);
    diskTree->setCurrentItem(diskTree->topLevelItem(0));
    ui::FoundFileModel& model = window.FileListModel();
    // The listing counts only once its first entry is a folder, which the root's listing has
    // because folders come first.
    QVERIFY(WaitUntil([&] { return model.EntryCount() > 0 && model.EntryAt(0).record.isDirectory != 0; }, 20000));
    QVERIFY(diskTree->topLevelItem(0)->childCount() > 0);
  }

  void aTargetWithoutAnEngineIsReported() {
    // Too small to hold anything a scan could read.
    QTemporaryDir folder;
    const QString tiny = folder.path() + QStringLiteral("/tiny.img");
    QFile file(tiny);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x', with no volume structure in them.
    file.write(QByteArray(4096, 'x'));
    file.close();
    app::MainWindow window;
    window.show();
    window.AddImage(tiny);
    auto* diskList = window.findChild<QTreeWidget*>(QStringLiteral("DiskList"));
    // Waits until DiskList has made the added image current, shown by its file name.
    QVERIFY(WaitUntil([&] { return diskList->currentItem() != nullptr && diskList->currentItem()->text(0) == QStringLiteral("tiny.img"); }, 20000));
    window.findChild<QPushButton*>(QStringLiteral("BtnRecoverMode"))->click();
    QString shown;
    // The error box is modal, so a timer polls for it, keeps its text and closes it with Ok.
    auto* watch = new QTimer(&window);
    watch->setInterval(5);
    connect(watch, &QTimer::timeout, [&] {
      if (auto* box = TopModal<QMessageBox>()) {
        shown = box->text();
        watch->stop();
        box->button(QMessageBox::Ok)->click();
      }
    });
    watch->start();
    RunSoon([&] { window.findChild<QPushButton*>(QStringLiteral("BtnScan"))->click(); });
    QVERIFY(WaitUntil([&] { return !shown.isEmpty(); }, 60000));
    QVERIFY2(shown.startsWith(QStringLiteral("The selected disk, partition or image file could not be opened")), qPrintable(shown));
    // After the error, the window stays on the target page.
    QCOMPARE(window.CurrentPage(), int(app::MainWindow::kTargetPage));
  }

  void answeringNoToCancelGoesOnToTheSameResult() {
    // Needs the names from the first test.
    QVERIFY(!uninterrupted_.names.isEmpty());
    app::MainWindow window;
    window.show();
    bool asked = false;
    // The callback acts at its first call and answers true, which ends the callbacks.
    const ScanOutcome outcome = Scan(window, [&](app::ScanWindow* scan) {
      // The answer is set before the click because the cancel question comes up as a modal box.
      AnswerNextMessageBox(false);
      asked = true;
      scan->findChild<QPushButton*>(QStringLiteral("cancelbtn"))->click();
      return true;
    });
    QVERIFY(asked);
    // Answering No lets the scan run to its end, so the records match the uninterrupted scan
    // exactly.
    QCOMPARE(outcome.names, uninterrupted_.names);
    QCOMPARE(outcome.counts, uninterrupted_.counts);
  }

  void answeringYesToCancelListsWhatWasFoundSoFar() {
    app::MainWindow window;
    window.show();
    bool cancelled = false;
    const ScanOutcome outcome = Scan(window, [&](app::ScanWindow* scan) {
      // Once the sweep of the card has begun (after the quick pass's 9 %).
      if (scan->findChild<QProgressBar*>(QStringLiteral("progress"))->value() < 10) return false;
      AnswerNextMessageBox(true);
      scan->findChild<QPushButton*>(QStringLiteral("cancelbtn"))->click();
      // Read right after the click, to show that the Yes answer was taken.
      cancelled = scan->CancelRequested();
      return true;
    });
    QVERIFY(cancelled);
    // A cancelled scan still moves on to the result page.
    QCOMPARE(window.CurrentPage(), int(app::MainWindow::kResultPage));
    // Files found so far (a folder found later may not be known yet).
    QVERIFY(outcome.files.size() <= uninterrupted_.files.size());
    // Every file found before the cancel is one the uninterrupted scan also found.
    for (const QString& file : outcome.files) QVERIFY2(uninterrupted_.files.contains(file), qPrintable(file));
  }

  void theCancelledScanIsContinuedWhenTheUserSaysSo() {
    // Runs after the cancelled scan above, whose position was kept.
    app::MainWindow window;
    window.show();
    QString question;
    auto* watch = new QTimer(&window);
    // Answers Yes to every message box and keeps the text of the last one, which must be the offer
    // to continue the earlier scan.
    watch->setInterval(2);
    connect(watch, &QTimer::timeout, [&] {
      if (auto* box = TopModal<QMessageBox>()) {
        question = box->text();
        box->button(QMessageBox::Yes)->click();
      }
    });
    watch->start();
    const ScanOutcome outcome = Scan(window);
    QVERIFY2(question.startsWith(QStringLiteral("An earlier scan of this target was interrupted")), qPrintable(question));
    // Going on from the kept position gives the same records as the uninterrupted scan.
    QCOMPARE(outcome.names, uninterrupted_.names);
  }
};

// QTEST_MAIN runs the private slots in their declared order, which uninterrupted_ and the kept
// scan position depend on.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
