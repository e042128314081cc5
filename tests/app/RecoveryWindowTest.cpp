// The recovery window on the demo card: nothing is overwritten when the
// same file is recovered twice, and a file that cannot be written shows
// its error in its row and counts as failed.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "app/MainWindow.h"
#include "app/RecoveryWindow.h"
#include "app/jobs/LanguageKeys.h"
#include "engine/FileCategory.h"
#include "platform/Status.h"
#include "support/AppTestSupport.h"
#include "ui/LanguageText.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

constexpr int kScanTimeoutMs = 300000;

struct RecoveryShown {
  QStringList rows;     // "path|outcome" of every DetailList row
  QString recovered;    // the counts line
  QString current;      // the top line
  QString notice;       // the lines below the counts ("" while hidden)
  bool finishShown = false;
  bool cancelShown = true;
};

}  // namespace

class RecoveryWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  QString card_;
  std::unique_ptr<app::MainWindow> window_;

  // Recovers the ticked files into `destination`, reads the window at its
  // end and closes it.
  RecoveryShown Recover(const QString& destination) {
    RecoveryShown shown;
    window_->SetDestinationChooser([destination] { return destination; });
    bool finished = false;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, [&] {
      auto* recovery = TopModal<app::RecoveryWindow>();
      if (recovery == nullptr) return;
      auto* finish = recovery->findChild<QPushButton*>(QStringLiteral("FinishBtn"));
      if (!finish->isVisible()) return;
      watch.stop();
      auto* details = recovery->findChild<QTreeWidget*>(QStringLiteral("DetailList"));
      for (int i = 0; i < details->topLevelItemCount(); ++i) {
        shown.rows << details->topLevelItem(i)->text(0) + u'|' + details->topLevelItem(i)->text(1);
      }
      shown.recovered = recovery->findChild<QLabel*>(QStringLiteral("recovered"))->text();
      shown.current = recovery->findChild<QLabel*>(QStringLiteral("current"))->text();
      auto* notice = recovery->findChild<QLabel*>(QStringLiteral("notice"));
      shown.notice = notice->isVisible() ? notice->text() : QString();
      shown.finishShown = true;
      shown.cancelShown = recovery->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->isVisible();
      finished = true;
      finish->click();
    });
    watch.start();
    RunSoon([&] { window_->findChild<QPushButton*>(QStringLiteral("BtnRecover"))->click(); });
    WaitUntil([&] { return finished && QApplication::activeModalWidget() == nullptr; }, kScanTimeoutMs);
    return shown;
  }

  // Ticks the one listed file whose name ends with `suffix`.
  QString TickOnly(const QString& suffix) {
    ui::FoundFileModel& model = window_->FileListModel();
    model.SetAllTicked(false);
    for (int row = 0; row < model.rowCount(); ++row) {
      const QString name = QString::fromStdString(RecordName(model.EntryAtRow(row).record));
      if (name.endsWith(suffix, Qt::CaseInsensitive)) {
        model.setData(model.index(row, ui::FoundFileModel::kName), Qt::Checked, Qt::CheckStateRole);
        return name;
      }
    }
    return {};
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    UsePrivateFolders(root_.path());
    LoadTestSkin(*qApp);
    card_ = DemoCardPath();
    if (card_.isEmpty()) QSKIP("the demo card could not be built (mkfs.vfat, mtools and ImageMagick are needed)");
    window_ = std::make_unique<app::MainWindow>();
    window_->show();
    QVERIFY(ScanForPhotos(*window_, card_, {}, kScanTimeoutMs));
  }

  void cleanupTestCase() { window_.reset(); }

  void recoveringTheSameFileTwiceKeepsBothCopies() {
    const QString name = TickOnly(QStringLiteral("MG_0002.JPG"));
    QVERIFY(!name.isEmpty());
    QCOMPARE(window_->Selection().Count(), size_t{1});
    QTemporaryDir destination;
    const RecoveryShown first = Recover(destination.path() + u'/');
    const RecoveryShown second = Recover(destination.path());
    const QString dot = name.section(u'.', -1);
    const QString base = name.left(name.size() - dot.size() - 1);
    const QString photos = destination.path() + QStringLiteral("/photo/");
    // Rows name the file below the destination shown above the list.
    QCOMPARE(first.rows, QStringList{QStringLiteral("photo/") + name + QStringLiteral("|Success")});
    QCOMPARE(second.rows,
             QStringList{QStringLiteral("photo/") + base + QStringLiteral("(1).") + dot + QStringLiteral("|Success")});
    QVERIFY(second.finishShown && !second.cancelShown);
    // The top line names the destination after its label; nothing to note below the counts.
    QCOMPARE(second.current, ui::Message(language_keys::kMsgRecoverDestination) + u' ' + destination.path());
    QVERIFY2(!ui::Message(language_keys::kMsgRecoverDestination).isEmpty(), "the label is in the catalogue");
    QCOMPARE(second.notice, QString());
    QCOMPARE(QDir(photos).entryList(QDir::Files, QDir::Name),
             (QStringList{base + QStringLiteral("(1).") + dot, name}));
    const QString original = FileDigest(DemoSourcesFolder() + QStringLiteral("/IMG_0002.JPG"));
    QCOMPARE(FileDigest(photos + name), original);
    QCOMPARE(FileDigest(photos + base + QStringLiteral("(1).") + dot), original);
  }

  void aFileThatCannotBeWrittenShowsItsErrorAndCountsAsFailed() {
    // Every listed file fails: under a regular file no folder can be made.
    window_->FileListModel().SetAllTicked(true);
    const int ticked = static_cast<int>(window_->Selection().Count());
    QVERIFY(ticked >= 2);
    QTemporaryDir scratch;
    const QString blocker = scratch.path() + QStringLiteral("/not-a-folder");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const RecoveryShown shown = Recover(blocker + QStringLiteral("/recovered"));
    // A destination that cannot be made ends the job at its first failure.
    QCOMPARE(shown.rows.size(), 1);
    for (const QString& row : shown.rows) {
      const QString outcome = row.section(u'|', -1);
      // The English text of "the path cannot be found" (a file stands where a folder should).
      QCOMPARE(outcome, QString::fromStdString(StatusText(kErrorPathNotFound)));
    }
    // Done, total, succeeded, failed.
    QVERIFY2(shown.recovered.contains(QStringLiteral("0 succeeded, 1 failed")), qPrintable(shown.recovered));
    // Why the recovery stopped, in the catalogue's words.
    const QString folder = blocker + QStringLiteral("/recovered");
    QCOMPARE(shown.notice, ui::FillFormat(ui::Message(language_keys::kMsgRecoverFolderGone), {folder}));
    QVERIFY2(shown.notice.contains(folder), qPrintable(shown.notice));
  }
};

QTEST_MAIN(RecoveryWindowTest)
#include "RecoveryWindowTest.moc"
