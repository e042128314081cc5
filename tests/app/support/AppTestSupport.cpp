/*
 * Drives the real application windows from QtTest. It points data and settings at private folders,
 * builds or finds the demo card fixture, and waits for conditions while the event loop keeps
 * running. ScanForTypes chains the steps of a scan: add the image, wait for its disk entry to
 * become current, reach the file-type page, set the type boxes, then click Scan from the event
 * loop and wait for resultsShown. Message boxes and the scan window are found by timers that poll
 * for the top modal widget, so AnswerNextMessageBox and the whileScanning watch must be set up
 * before the action that opens the window.
 */
#include "support/AppTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/ScanWindow.h"

namespace pictorix::apptest {

void UsePrivateFolders(const QString& root) {
  QDir().mkpath(root + QStringLiteral("/data"));
  QDir().mkpath(root + QStringLiteral("/config"));
  qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
}

void LoadTestSkin(QApplication& application) { app::LoadSkin(application); }

QString DemoCardPath() {
  const QString fixtures = QStringLiteral(PICTORIX_FIXTURE_DIR);
  const QString card = fixtures + QStringLiteral("/demo-card.img");
  // The script runs again when either the card image or its source folder is missing, because the
  // tests compare found files against the originals as well as scanning the card.
  if (!QFile::exists(card) || !QFile::exists(fixtures + QStringLiteral("/demo-src"))) {
    QDir().mkpath(fixtures);
    int exitCode = -1;
    RunProgram(QStringLiteral("bash"),
               {QStringLiteral(PICTORIX_SOURCE_DIR "/tests/fixtures/make-demo-card.sh"), fixtures}, &exitCode);
    // A nonzero exit code, including the -1 that RunProgram gives for a crashed script, returns an
    // empty path, which callers take as a reason to skip.
    if (exitCode != 0) return {};
  }
  return card;
}

QString DemoSourcesFolder() { return QStringLiteral(PICTORIX_FIXTURE_DIR "/demo-src"); }

QString DemoOriginalOf(const QString& foundName) {
  for (const QString& name : QDir(DemoSourcesFolder()).entryList(QDir::Files)) {
    // A found name also matches an original of the same length that differs only in its first
    // letter. For example, "xEACH.JPG" matches "BEACH.jpg" because both have 9 characters and
    // "EACH.JPG" equals "EACH.jpg" ignoring case. The first matching name in entryList order wins.
    if (name.compare(foundName, Qt::CaseInsensitive) == 0 ||
        (name.size() == foundName.size() && name.mid(1).compare(foundName.mid(1), Qt::CaseInsensitive) == 0)) {
      return DemoSourcesFolder() + u'/' + name;
    }
  }
  return {};
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // The condition is checked before any wait, so one that already holds returns at once. A timeout
  // can overshoot by up to one 10 ms wait.
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}

void AnswerNextMessageBox(bool yes, int timeoutMs) {
  // The timer and clock have no parent because this function returns long before the box opens.
  // The lambda frees both, either when a box is found or when timeoutMs passes with none. The
  // timer uses deleteLater because it is deleted from inside its own timeout.
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, yes, timeoutMs] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      if (clock->elapsed() > timeoutMs) {
        timer->stop();
        timer->deleteLater();
        delete clock;
      }
      return;
    }
    // Stopping and freeing the timer before the click means that a second box opened by the
    // answer, inside a nested modal loop, is not answered by a later tick.
    timer->stop();
    timer->deleteLater();
    delete clock;
    QAbstractButton* button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
    // A box with only OK is answered with OK whatever `yes` says. A box with none of Yes, No and
    // OK is left open.
    if (button == nullptr) button = box->button(QMessageBox::Ok);
    if (button != nullptr) button->click();
  });
  timer->start();
}

void RunSoon(const std::function<void()>& action) { QTimer::singleShot(0, action); }

bool ScanForPhotos(app::MainWindow& window, const QString& image,
                   const std::function<bool(app::ScanWindow*)>& whileScanning, int timeoutMs) {
  return ScanForTypes(window, image, ScanTypes{}, whileScanning, timeoutMs);
}

bool ScanForTypes(app::MainWindow& window, const QString& image, ScanTypes types,
                  const std::function<bool(app::ScanWindow*)>& whileScanning, int timeoutMs) {
  window.AddImage(image);
  auto* diskList = window.findChild<QTreeWidget*>(QStringLiteral("DiskList"));
  const QString name = QFileInfo(image).fileName();
  if (!WaitUntil([&] { return diskList->currentItem() != nullptr && diskList->currentItem()->text(0) == name; },
                 20000)) {
    return false;
  }
  window.findChild<QPushButton*>(QStringLiteral("BtnRecoverMode"))->click();
  window.findChild<QPushButton*>(QStringLiteral("BtnAdvanceScan"))->click();
  // If the two clicks did not reach the file-type page, the scan fails here rather than ticking
  // boxes on some other page.
  if (window.CurrentPage() != app::MainWindow::kFileTypePage) return false;
  auto* photos = window.findChild<QCheckBox*>(QStringLiteral("OptPhotoFile"));
  auto* audio = window.findChild<QCheckBox*>(QStringLiteral("OptAudioFile"));
  auto* video = window.findChild<QCheckBox*>(QStringLiteral("OptVideoFile"));
  // A box is clicked only when its state differs from the wanted one, so each click toggles it the
  // way a user would.
  if (photos->isChecked() != types.photo) photos->click();
  if (audio->isChecked() != types.audio) audio->click();
  if (video->isChecked() != types.video) video->click();

  // The spy exists before the scan starts, so a resultsShown emitted soon after the click is not
  // missed.
  QSignalSpy shown(&window, &app::MainWindow::resultsShown);
  bool sawScanWindow = false;
  if (whileScanning) {
    auto* watch = new QTimer(&window);
    watch->setInterval(2);
    QObject::connect(watch, &QTimer::timeout, [&, watch] {
      // whileScanning is called on every 2 ms tick while a ScanWindow is the top modal widget,
      // until it first returns true.
      if (auto* scan = TopModal<app::ScanWindow>(); scan != nullptr && !sawScanWindow) {
        if (whileScanning(scan)) {
          sawScanWindow = true;
          watch->stop();
        }
      }
    });
    watch->start();
  }
  // The click is queued because Scan opens the modal scan window, which would block here.
  // shown.wait then runs the event loop until resultsShown arrives or timeoutMs passes.
  RunSoon([&] { window.findChild<QPushButton*>(QStringLiteral("BtnScan"))->click(); });
  if (!shown.wait(timeoutMs)) return false;
  // With a callback, the scan also fails unless the callback returned true at least once.
  return !whileScanning || sawScanWindow;
}

QByteArray RunProgram(const QString& program, const QStringList& arguments, int* exitCode, int timeoutMs) {
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(program, arguments);
  process.waitForFinished(timeoutMs);
  if (exitCode != nullptr) {
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  return process.readAllStandardOutput();
}

QString FileDigest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // An unreadable file gives an empty string. The digest is lowercase hex.
  return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

}  // namespace pictorix::apptest
