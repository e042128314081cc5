// Create-image mode: the image window copies exactly the source's sectors;
// on a loop disk (root) the main window refuses a destination with the
// check's message and asks again, then offers the new image for a scan.
#include <unistd.h>

#include <atomic>

#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/CreateImageWindow.h"
#include "app/MainWindow.h"
#include "support/AppTestSupport.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

// Five minutes, the limit for an imaging job to reach its end.
constexpr int kJobTimeoutMs = 300000;

// Reads length bytes from offset, or the rest of the file when length is negative; a file that
// cannot be opened or a failed seek gives an empty array.
QByteArray Slice(const QString& path, qint64 offset, qint64 length) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) return {};
  return length < 0 ? file.readAll() : file.read(length);
}

}  // namespace

class CreateImageTest : public QObject {
  Q_OBJECT

 private:
  // Holds the private folders set up in initTestCase and every image the tests write.
  QTemporaryDir root_;
  QString card_;

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    UsePrivateFolders(root_.path());
    LoadTestSkin(*qApp);
    card_ = DemoCardPath();
    // An empty path means the card could not be built, and then the whole test case is skipped.
    if (card_.isEmpty()) QSKIP("the demo card could not be built (mkfs.vfat, mtools and ImageMagick are needed)");
  }

  void theImageWindowCopiesExactlyTheSourceSectors_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("count");
    // The first row covers the whole card. The second starts at sector 2049, byte 1049088, and
    // copies 10000 sectors, 5120000 bytes.
    const qint64 sectors = QFileInfo(card_).size() / 512;
    QTest::newRow("whole image file") << qint64(0) << sectors;
    QTest::newRow("a stretch from sector 2049") << qint64(2049) << qint64(10000);
  }

  void theImageWindowCopiesExactlyTheSourceSectors() {
    QFETCH(qint64, start);
    QFETCH(qint64, count);
    ImageSource source;
    source.devicePath = card_.toStdString();
    source.startSector = static_cast<uint64_t>(start);
    source.sectorCount = static_cast<uint64_t>(count);
    const QString image = root_.path() + QStringLiteral("/copy.img");
    // A copy left by the previous row is removed first, so the size check sees only this run's
    // file.
    QFile::remove(image);
    app::CreateImageWindow window(source, image.toStdString(), nullptr);
    const ImageJobOutcome outcome = window.Run();
    QCOMPARE(int(outcome.result), int(ImageJobResult::kFinished));
    QCOMPARE(outcome.status, 0);
    QCOMPARE(QFileInfo(image).size(), count * 512);
    // Besides the size, the copy must equal the same byte range of the card.
    QVERIFY(Slice(image, 0, -1) == Slice(card_, start * 512, count * 512));
  }

  void aSourceThatCannotBeReadEndsAsFailedWithItsError() {
    ImageSource source;
    // A path that does not exist: the job must end as failed with a nonzero status.
    source.devicePath = (root_.path() + QStringLiteral("/no such disk")).toStdString();
    source.sectorCount = 100;
    app::CreateImageWindow window(source, (root_.path() + QStringLiteral("/never.img")).toStdString(), nullptr);
    const ImageJobOutcome outcome = window.Run();
    QCOMPARE(int(outcome.result), int(ImageJobResult::kFailed));
    QVERIFY(outcome.status != 0);
  }

  void aLoopVolumeIsImagedAfterARefusedDestinationAndOfferedForAScan() {
    if (::geteuid() != 0) QSKIP("attaching a loop device needs root");
    int exitCode = -1;
    // losetup prints the device it attached, read-only so the card cannot change.
    const QString device = QString::fromLocal8Bit(RunProgram(QStringLiteral("losetup"),
                                                             {QStringLiteral("-f"), QStringLiteral("--show"),
                                                              QStringLiteral("--read-only"), card_},
                                                             &exitCode, 60000))
                               .trimmed();
    if (exitCode != 0 || device.isEmpty()) QSKIP("no loop device could be attached");
    // The guard detaches the device on every way out of the test, failed checks included.
    const auto detach = qScopeGuard([&] { RunProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), device}, nullptr); });

    app::MainWindow window;
    window.show();
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("DiskList"));
    window.findChild<QPushButton*>(QStringLiteral("BtnCreateImageMode"))->click();
    // The device is listed once the disks are read again.
    QVERIFY(WaitUntil(
        [&] {
          // Each try selects the device if it is listed, otherwise rereads the disks and waits up
          // to 5 s for disksListed, for at most 30 s overall.
          if (window.SelectTarget(device)) return true;
          window.RefreshDisks();
          QSignalSpy listed(&window, &app::MainWindow::disksListed);
          listed.wait(5000);
          return window.SelectTarget(device);
        },
        30000));

    const QString image = root_.path() + QStringLiteral("/loop-volume.img");
    QStringList suggestions;
    // The first ask gets a path in a folder that does not exist, with the refusal's message box
    // answered in advance. The second gets the real path and accepts the offer to scan it.
    window.SetImagePathChooser([&](const QString& suggested) {
      suggestions << suggested;
      if (suggestions.size() == 1) {
        AnswerNextMessageBox(true);  // the refusal
        return root_.path() + QStringLiteral("/no such folder/volume.img");
      }
      AnswerNextMessageBox(true);  // "scan the image now?"
      return image;
    });
    RunSoon([&] { window.findChild<QPushButton*>(QStringLiteral("BtnCreateImage"))->click(); });
    // Reaching the file-type page means the image was made and the scan offer accepted.
    QVERIFY(WaitUntil([&] { return window.CurrentPage() == app::MainWindow::kFileTypePage; }, kJobTimeoutMs));
    // Exactly two asks: one refused destination and one accepted.
    QCOMPARE(suggestions.size(), 2);
    QVERIFY2(suggestions.first().endsWith(QStringLiteral(".img")), qPrintable(suggestions.first()));
    QCOMPARE(FileDigest(image), FileDigest(card_));
    // The new image ends up selected in the disk list, its tooltip being its path.
    QVERIFY(WaitUntil([&] { return list->currentItem() != nullptr && list->currentItem()->toolTip(0) == image; }, 20000));
  }

  // A destination on a disk that answers late (or never) must not hold the
  // window: the checks run on a worker thread and the copy starts when they answer.
  void theWindowAnswersWhileTheDestinationIsChecked() {
    if (::geteuid() != 0) QSKIP("attaching a loop device needs root");
    int exitCode = -1;
    const QString device = QString::fromLocal8Bit(RunProgram(QStringLiteral("losetup"),
                                                             {QStringLiteral("-f"), QStringLiteral("--show"),
                                                              QStringLiteral("--read-only"), card_},
                                                             &exitCode, 60000))
                               .trimmed();
    if (exitCode != 0 || device.isEmpty()) QSKIP("no loop device could be attached");
    const auto detach = qScopeGuard([&] { RunProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), device}, nullptr); });

    app::MainWindow window;
    window.show();
    window.findChild<QPushButton*>(QStringLiteral("BtnCreateImageMode"))->click();
    QVERIFY(WaitUntil(
        [&] {
          if (window.SelectTarget(device)) return true;
          window.RefreshDisks();
          QSignalSpy listed(&window, &app::MainWindow::disksListed);
          listed.wait(5000);
          return window.SelectTarget(device);
        },
        30000));

    std::atomic<bool> probing{false};
    std::atomic<bool> answer{false};
    // The probe polls every 10 ms until answer is set or 20 s pass, then runs the real check.
    window.SetDestinationProbe([&](const ImageSource& source, const std::string& path) {
      probing = true;
      // A slow disk: the probe answers when the test lets it (or after a while,
      // so that a window stuck here fails the test instead of hanging it).
      for (int waited = 0; !answer && waited < 20000; waited += 10) QThread::msleep(10);
      return ProbeDestination(source, path);
    });
    const QString image = root_.path() + QStringLiteral("/slow-destination.img");
    window.SetImagePathChooser([&](const QString&) {
      // The offer to scan the image is declined; only the file is checked.
      AnswerNextMessageBox(false);  // "scan the image now?"
      return image;
    });
    RunSoon([&] { window.findChild<QPushButton*>(QStringLiteral("BtnCreateImage"))->click(); });
    QVERIFY(WaitUntil([&] { return probing.load(); }, 10000));
    // The window's own timers run and it tells that it is checking.
    bool ticked = false;
    // A 50 ms timer firing while the probe still blocks shows the window thread is not waiting on
    // it.
    QTimer::singleShot(50, &window, [&] { ticked = true; });
    QVERIFY(WaitUntil([&] { return ticked; }, 5000));
    QVERIFY2(!answer.load(), "the window waited for the probe");
    QVERIFY(window.CheckingDestination());
    QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("BtnCreateImage"))->isEnabled());
    // Once released, the check ends and the copy runs. The test then waits for no check in
    // progress, the image on disk and no dialog open.
    answer = true;
    QVERIFY(WaitUntil([&] { return !window.CheckingDestination() && QFileInfo::exists(image) &&
                                   QApplication::activeModalWidget() == nullptr; },
                      kJobTimeoutMs));
    // The copy made behind the slow check is still the card byte for byte.
    QCOMPARE(FileDigest(image), FileDigest(card_));
  }
};

// Runs each private slot in turn, feeding each _data function's rows to the test of the same name.
QTEST_MAIN(CreateImageTest)
#include "CreateImageTest.moc"
