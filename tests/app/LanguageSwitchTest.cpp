// Choosing another language in the assist menu retitles the open window and
// changes its texts at once; the choice is kept for the next start.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainWindow.h"
#include "app/jobs/LanguageCatalogue.h"
#include "platform/Trace.h"
#include "support/AppTestSupport.h"
#include "ui/LanguageText.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

void WriteFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

}  // namespace

class LanguageSwitchTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  std::unique_ptr<LanguageCatalogue> catalogue_;

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    UsePrivateFolders(root_.path());
    LoadTestSkin(*qApp);
    // A data folder with the shipped English file and a small second language.
    const QString data = root_.path() + QStringLiteral("/share");
    QVERIFY(QDir().mkpath(data + QStringLiteral("/Languages")));
    QVERIFY(QFile::copy(QStringLiteral(PICTORIX_SOURCE_DIR "/languages/English.ini"),
                        data + QStringLiteral("/Languages/English.ini")));
    WriteFile(data + QStringLiteral("/config.ini"),
              "[DefaultLanguage]\nDefault=English\n[Languages]\nEnglish=English\nTestish=Testish\n");
    WriteFile(data + QStringLiteral("/Languages/Testish.ini"),
              "[Messages]\nMSG1209=Freie Pictorix\nMSG0503=Ort waehlen\n[MainWnd]\nBtnScan=Suchen\n"
              "BtnNext=Weiter\n[AssistMenu]\nitem_language=Sprache\n");
    catalogue_ = std::make_unique<LanguageCatalogue>(
        CataloguePaths{data.toStdString(), (root_.path() + QStringLiteral("/settings")).toStdString()});
    ui::UseCatalogue(catalogue_.get());
  }

  void cleanupTestCase() { ui::UseCatalogue(nullptr); }

  void choosingALanguageRetitlesTheOpenWindow() {
    app::MainWindow window;
    window.show();
    window.ShowPage(app::MainWindow::kTargetPage);
    QCOMPARE(window.windowTitle(), QStringLiteral("Free Pictorix"));
    auto* scan = window.findChild<QPushButton*>(QStringLiteral("BtnScan"));
    QCOMPARE(scan->text(), QStringLiteral("Scan"));

    // The language item of the assist menu, as the user picks it.
    auto* languages = window.findChild<QMenu*>(QStringLiteral("item_language"));
    QVERIFY(languages != nullptr);
    QAction* testish = nullptr;
    for (QAction* action : languages->actions()) {
      if (action->objectName() == QStringLiteral("Testish")) testish = action;
    }
    QVERIFY(testish != nullptr);
    testish->trigger();

    QCOMPARE(window.windowTitle(), QStringLiteral("Freie Pictorix"));
    QCOMPARE(scan->text(), QStringLiteral("Suchen"));
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("TxtPageTitle"))->text(), QStringLiteral("Ort waehlen"));
    QCOMPARE(QString::fromStdString(catalogue_->CurrentLanguage()), QStringLiteral("Testish"));
    // The menu was rebuilt in the new language, with the new choice marked.
    auto* rebuilt = window.findChild<QMenu*>(QStringLiteral("item_language"));
    QCOMPARE(rebuilt->title(), QStringLiteral("Sprache"));

    window.SwitchLanguage("English");
    QCOMPARE(window.windowTitle(), QStringLiteral("Free Pictorix"));
    QCOMPARE(scan->text(), QStringLiteral("Scan"));
  }

  // The diagnostics item of the assist menu turns the trace on, and the
  // next window (the next start) finds it on again from the user's config.
  void theDiagnosticsSwitchIsRememberedLikeTheLanguage() {
    SetTraceEnabled(false);
    {
      app::MainWindow window;
      auto* trace = window.findChild<QAction*>(QStringLiteral("item_trace"));
      QVERIFY(trace != nullptr);
      QVERIFY(trace->isCheckable() && !trace->isChecked());
      trace->trigger();
      QVERIFY(TraceEnabled());
      QCOMPARE(QString::fromStdString(catalogue_->UserSetting("Diagnostics", "Trace")), QStringLiteral("1"));
    }
    SetTraceEnabled(false);
    {
      app::MainWindow window;
      QVERIFY(TraceEnabled());
      auto* trace = window.findChild<QAction*>(QStringLiteral("item_trace"));
      QVERIFY(trace->isChecked());
      trace->trigger();
      QVERIFY(!TraceEnabled());
      QCOMPARE(QString::fromStdString(catalogue_->UserSetting("Diagnostics", "Trace")), QStringLiteral("0"));
    }
  }
};

QTEST_MAIN(LanguageSwitchTest)
#include "LanguageSwitchTest.moc"
