// A disk this user may not read (the demo card, which the window's
// readability check calls an unreadable block device): the disk service,
// here a stand-in broker, is asked off the window thread while the window
// stays usable; once it opens the disk the scan runs and finds the photos,
// and each way it can fail shows its own message with the other ways to
// get access, and no scan.
#include <fcntl.h>

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <future>

#include "app/MainWindow.h"
#include "app/jobs/LanguageKeys.h"
#include "platform/DiskAccessBroker.h"
#include "support/AppTestSupport.h"
#include "ui/LanguageText.h"

using namespace pictorix;
using namespace pictorix::apptest;
namespace keys = pictorix::language_keys;

namespace {

// Answers for `device` with `outcome` once released (at once when not
// gated), opening it read-only as the disk service would; there is no
// service for any other device (the disk list may ask for one).
class StandInBroker : public DiskAccessBroker {
 public:
  StandInBroker(std::string device, BrokerOutcome outcome, std::shared_future<void> release) :
      device_(std::move(device)), outcome_(outcome), release_(std::move(release)) {}

  BrokerResult OpenReadOnly(const std::string& devicePath) override {
    if (devicePath != device_) return {BrokerOutcome::kNoService, -1, {}};
    if (release_.valid()) release_.wait();
    if (outcome_ != BrokerOutcome::kOpened) return {outcome_, -1, {}};
    return {outcome_, ::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC), {}};
  }

 private:
  std::string device_;
  BrokerOutcome outcome_;
  std::shared_future<void> release_;
};

// Clicks the next message box away and keeps its text.
void CatchNextMessage(QString* text) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    *text = box->text();
    timer->stop();
    timer->deleteLater();
    box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click() : box->reject();
  });
  timer->start();
}

}  // namespace

class DiskAccessTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  QString card_;

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    UsePrivateFolders(root_.path());
    LoadTestSkin(*qApp);
    card_ = DemoCardPath();
  }

  void cleanup() { SetDiskAccessBroker(nullptr); }

  std::string CardPath() const { return QFileInfo(card_).absoluteFilePath().toStdString(); }

  void UnreadableCard(app::MainWindow& window) {
    window.SetReadabilityCheck([device = CardPath()](const std::string& path) {
      return path == device ? app::MainWindow::Readability::kUnreadableDevice : app::MainWindow::Readability::kReadable;
    });
  }

  void aDiskOpenedByTheServiceIsScanned() {
    if (card_.isEmpty()) QSKIP("the demo card could not be built");
    SetDiskAccessBroker(std::make_unique<StandInBroker>(CardPath(), BrokerOutcome::kOpened, std::shared_future<void>()));
    app::MainWindow window;
    UnreadableCard(window);
    window.show();
    QVERIFY(ScanForPhotos(window, card_));
    QVERIFY(window.FileListModel().rowCount() > 0);
  }

  void eachRefusalShowsWhatHappenedAndTheOtherWays() {
    if (card_.isEmpty()) QSKIP("the demo card could not be built");
    struct Case {
      BrokerOutcome outcome;
      const char* key;
    };
    const Case cases[] = {
        {BrokerOutcome::kNoService, keys::kMsgDiskAccessNoService},
        {BrokerOutcome::kRefused, keys::kMsgDiskAccessRefused},
        {BrokerOutcome::kCancelled, keys::kMsgDiskAccessCancelled},
        {BrokerOutcome::kTimedOut, keys::kMsgDiskAccessTimedOut},
        {BrokerOutcome::kFailed, keys::kMsgDiskAccessFailed},
    };
    for (const Case& c : cases) {
      std::promise<void> release;
      SetDiskAccessBroker(std::make_unique<StandInBroker>(CardPath(), c.outcome, release.get_future().share()));
      app::MainWindow window;
      UnreadableCard(window);
      window.show();
      window.AddImage(card_);
      auto* disks = window.findChild<QTreeWidget*>(QStringLiteral("DiskList"));
      QVERIFY(WaitUntil(
          [&] { return disks->currentItem() != nullptr && disks->currentItem()->text(0) == QFileInfo(card_).fileName(); },
          20000));
      window.findChild<QPushButton*>(QStringLiteral("BtnRecoverMode"))->click();
      auto* scan = window.findChild<QPushButton*>(QStringLiteral("BtnScan"));
      scan->click();
      // The window thread goes on while the service has not answered.
      QVERIFY(window.AskingDiskAccess());
      QVERIFY(!scan->isEnabled());
      int ticks = 0;
      QTimer ticker;
      connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
      ticker.start(10);
      QVERIFY(WaitUntil([&] { return ticks >= 5; }, 5000));
      QVERIFY(window.AskingDiskAccess());

      QString message;
      CatchNextMessage(&message);
      release.set_value();
      QVERIFY(WaitUntil([&] { return !message.isEmpty(); }, 20000));
      QVERIFY2(message.startsWith(ui::Message(c.key)), qPrintable(message));
      QVERIFY(message.endsWith(ui::Message(keys::kMsgDiskNotReadable)));
      QVERIFY(message.contains(QFileInfo(card_).absoluteFilePath()));
      QVERIFY(scan->isEnabled());
      QVERIFY(window.CurrentPage() != app::MainWindow::kResultPage);
      SetDiskAccessBroker(nullptr);
    }
  }
};

QTEST_MAIN(DiskAccessTest)
#include "DiskAccessTest.moc"
