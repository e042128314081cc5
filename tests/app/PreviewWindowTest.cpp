// The preview window on the demo card, driven as a person does: a found
// photo opened from the list shows at its natural size; "NextBtn" and
// "PrevBtn" step through the photos of the list and back; "RecoveryBtn"
// recovers the photo shown, on its own, byte for byte.
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/MainWindow.h"
#include "app/PreviewWindow.h"
#include "app/RecoveryWindow.h"
#include "app/jobs/LanguageKeys.h"
#include "engine/FileCategory.h"
#include "support/AppTestSupport.h"
#include "ui/LanguageText.h"
#include "ui/PreviewPane.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

// Five minutes, used both for the scan and for the whole run through the preview and recovery
// windows below.
constexpr int kScanTimeoutMs = 300000;

// Queues the click on the event loop with a zero delay, so the driver's timer slot returns first;
// otherwise a click that opens a modal window would run that window's loop inside the slot.
void ClickSoon(QPushButton* button) { QTimer::singleShot(0, button, &QPushButton::click); }

}  // namespace

class PreviewWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  // The demo card image path; when it is empty, the QSKIP in initTestCase skips the whole test
  // case.
  QString card_;

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    UsePrivateFolders(root_.path());
    LoadTestSkin(*qApp);
    card_ = DemoCardPath();
    if (card_.isEmpty()) QSKIP("the demo card could not be built (mkfs.vfat, mtools and ImageMagick are needed)");
  }

  void stepsThroughThePhotosAndRecoversTheOneShown() {
    app::MainWindow window;
    window.resize(900, 560);
    window.show();
    QVERIFY(ScanForPhotos(window, card_, {}, kScanTimeoutMs));
    ui::FoundFileModel& model = window.FileListModel();
    // The first row ending with MG_0002.JPG; the loop condition stops at the first match, and this
    // comparison is case sensitive.
    int first = -1;
    for (int row = 0; row < model.rowCount() && first < 0; ++row) {
      if (QString::fromStdString(RecordName(model.EntryAtRow(row).record)).endsWith(QStringLiteral("MG_0002.JPG"))) {
        first = row;
      }
    }
    QVERIFY(first >= 0);
    const QString firstName = QString::fromStdString(RecordName(model.EntryAtRow(first).record));
    const QSize firstSize = QImageReader(DemoOriginalOf(firstName)).size();
    QVERIFY(firstSize.isValid());
    QTemporaryDir destination;
    // Recovery takes its folder from this chooser instead of asking, so files land in the
    // temporary destination.
    window.SetDestinationChooser([&] { return destination.path(); });

    // Each step waits for the window to show what it loaded, then acts.
    int step = 0;
    QString nextName;
    QSize nextShown;
    QString nextText;
    QStringList recoveryRows;
    bool done = false;
    // Polls every 20 ms; each tick looks at the top modal window and advances at most one step.
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, [&] {
      auto* preview = qobject_cast<app::PreviewWindow*>(QApplication::activeModalWidget());
      auto* recovery = TopModal<app::RecoveryWindow>();
      auto button = [&](const char* name) { return preview->findChild<QPushButton*>(QLatin1String(name)); };
      // Checked before the preview: while the recovery window is on top it is the active modal
      // widget, so the cast to PreviewWindow gives null and the tick would return early.
      if (step == 3 && recovery != nullptr) {
        auto* finish = recovery->findChild<QPushButton*>(QStringLiteral("FinishBtn"));
        if (!finish->isEnabled()) return;
        auto* details = recovery->findChild<QTreeWidget*>(QStringLiteral("DetailList"));
        for (int i = 0; i < details->topLevelItemCount(); ++i) {
          // Each row is kept as "path|outcome", the form compared after the run.
          recoveryRows << details->topLevelItem(i)->text(0) + u'|' + details->topLevelItem(i)->text(1);
        }
        step = 4;
        ClickSoon(finish);
        return;
      }
      if (preview == nullptr) return;
      auto* pane = preview->findChild<ui::PreviewPane*>(QStringLiteral("PreviewPane"));
      auto* text = pane->findChild<QLabel*>(QStringLiteral("PreviewEdit"));
      const QString shownName = preview->findChild<QLabel*>(QStringLiteral("FileName"))->text();
      // A preview counts as loaded when it holds a picture or, for other files, a text such as the
      // cannot-preview message.
      const bool loaded = !pane->Picture().isNull() || !text->text().isEmpty();
      if (!loaded) return;
      switch (step) {
        case 0:
          // The window may still show an earlier state, so the step waits until both the name and
          // the natural size match.
          if (shownName != firstName || pane->Picture().size() != firstSize) return;
          QVERIFY(button("NextBtn")->isEnabled());
          step = 1;
          ClickSoon(button("NextBtn"));
          return;
        case 1:
          if (shownName == firstName) return;
          nextName = shownName;
          nextShown = pane->Picture().size();
          nextText = text->text();
          step = 2;
          ClickSoon(button("PrevBtn"));
          return;
        case 2:
          // Prev must bring back the first photo at its natural size before it is recovered.
          if (shownName != firstName || pane->Picture().size() != firstSize) return;
          step = 3;
          ClickSoon(button("RecoveryBtn"));
          return;
        case 4:
          // Step 4 acts once the recovery window has closed and the preview window is active
          // again; Cancel then closes it so the wait below can end.
          driver.stop();
          done = true;
          ClickSoon(button("CancelBtn"));
          return;
        default: return;
      }
    });
    driver.start();
    auto* list = window.findChild<QTableView*>(QStringLiteral("FileList"));
    // Activating the row opens the preview window as a modal; RunSoon lets the wait below keep the
    // event loop turning meanwhile.
    RunSoon([&] { emit list->activated(model.index(first, 0)); });
    QVERIFY(WaitUntil([&] { return done && QApplication::activeModalWidget() == nullptr; }, kScanTimeoutMs));

    // "NextBtn" showed the next photo of the list.
    QString expectedNext;
    // The expected next photo is the first later row that is not a folder and whose extension
    // previews as a picture.
    for (int row = first + 1; row < model.rowCount() && expectedNext.isEmpty(); ++row) {
      const FoundFileRecord& record = model.EntryAtRow(row).record;
      if (record.isDirectory == 0 && PreviewTargetOf(ExtensionOf(RecordName(record))) == PreviewTarget::kPictureFile) {
        expectedNext = QString::fromStdString(RecordName(record));
      }
    }
    QCOMPARE(nextName, expectedNext);
    const QString nextOriginal = DemoOriginalOf(nextName);
    // Without a demo original, the shown file passes with any valid picture size or with the
    // cannot-preview message.
    if (!nextOriginal.isEmpty()) {
      QCOMPARE(nextShown, QImageReader(nextOriginal).size());
    } else {
      QVERIFY2(nextShown.isValid() || nextText == QString::fromLatin1(app::kCannotPreviewPicture), qPrintable(nextText));
    }
    // "RecoveryBtn" recovered the photo shown, alone.
    QCOMPARE(recoveryRows, QStringList{QStringLiteral("photo/") + firstName + QStringLiteral("|Success")});
    // The recovered copy must match the source photo byte for byte.
    QCOMPARE(FileDigest(destination.path() + QStringLiteral("/photo/") + firstName), FileDigest(DemoOriginalOf(firstName)));
  }
};

QTEST_MAIN(PreviewWindowTest)
#include "PreviewWindowTest.moc"
