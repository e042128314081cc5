// The preview pane of the result page on the demo card: a found photo is
// loaded in the preview window and shown at its natural size; a photo
// whose data is damaged says it cannot be previewed; other files show
// their first bytes.
#include <QCheckBox>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainWindow.h"
#include "app/PicturePreview.h"
#include "engine/FileCategory.h"
#include "support/AppTestSupport.h"
#include "ui/PreviewPane.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

constexpr int kScanTimeoutMs = 300000;
// Bytes of the damaged photo's start that stay: the start marker and the
// JFIF header, so the scan still lists it as a photo; its tables go.
constexpr int kKeptSignature = 20;
constexpr int kDamagedBytes = 4096;

// The FileList row of the found file whose name ends with `suffix`; -1 when none.
int RowEndingWith(app::MainWindow& window, const QString& suffix) {
  ui::FoundFileModel& model = window.FileListModel();
  for (int row = 0; row < model.rowCount(); ++row) {
    const QString name = QString::fromStdString(RecordName(model.EntryAtRow(row).record));
    if (name.endsWith(suffix, Qt::CaseInsensitive)) return row;
  }
  return -1;
}

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  QString card_;

  // Selects the row, which loads its preview, and waits until it shows.
  bool PreviewRow(app::MainWindow& window, int row) {
    auto* list = window.findChild<QTableView*>(QStringLiteral("FileList"));
    auto* pane = window.findChild<ui::PreviewPane*>(QStringLiteral("PreviewPane"));
    auto* label = window.findChild<QLabel*>(QStringLiteral("PreviewEdit"));
    pane->Clear();
    RunSoon([list, row] { list->setCurrentIndex(list->model()->index(row, 0)); });
    return WaitUntil(
        [&] {
          return QApplication::activeModalWidget() == nullptr &&
                 (!pane->Picture().isNull() || !label->text().isEmpty());
        },
        60000);
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    UsePrivateFolders(root_.path());
    LoadTestSkin(*qApp);
    const QString card = DemoCardPath();
    if (card.isEmpty()) QSKIP("the demo card could not be built (mkfs.vfat, mtools and ImageMagick are needed)");
    // A copy of the card on which one deleted photo's data is overwritten
    // after its signature.
    card_ = root_.path() + QStringLiteral("/damaged-card.img");
    QVERIFY(QFile::copy(card, card_));
    QFile original(DemoSourcesFolder() + QStringLiteral("/IMG_0004.JPG"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray start = original.read(512);
    QFile copy(card_);
    QVERIFY(copy.open(QIODevice::ReadWrite));
    const QByteArray bytes = copy.readAll();
    const qsizetype at = bytes.indexOf(start);
    QVERIFY(at >= 0);
    QVERIFY(copy.seek(at + kKeptSignature));
    QCOMPARE(copy.write(QByteArray(kDamagedBytes - kKeptSignature, '\x55')), qint64(kDamagedBytes - kKeptSignature));
  }

  void aFoundPhotoShowsAtItsNaturalSizeAndADamagedOneCannotBePreviewed() {
    app::MainWindow window;
    window.resize(900, 560);
    window.show();
    QVERIFY(ScanForPhotos(window, card_, {}, kScanTimeoutMs));
    auto* pane = window.findChild<ui::PreviewPane*>(QStringLiteral("PreviewPane"));
    auto* label = window.findChild<QLabel*>(QStringLiteral("PreviewEdit"));

    const int good = RowEndingWith(window, QStringLiteral("MG_0002.JPG"));
    QVERIFY(good >= 0);
    QVERIFY(PreviewRow(window, good));
    const QSize originalSize = QImageReader(DemoSourcesFolder() + QStringLiteral("/IMG_0002.JPG")).size();
    QVERIFY(originalSize.isValid());
    QCOMPARE(pane->Picture().size(), originalSize);
    QCOMPARE(label->pixmap().size(), originalSize);
    // Shrunk to the pane on request, back to its size when the toggle is off.
    pane->findChild<QCheckBox*>(QStringLiteral("FitBtn"))->click();
    QVERIFY(label->pixmap().width() < originalSize.width());
    pane->findChild<QCheckBox*>(QStringLiteral("FitBtn"))->click();
    QCOMPARE(label->pixmap().size(), originalSize);

    const int damaged = RowEndingWith(window, QStringLiteral("MG_0004.JPG"));
    QVERIFY(damaged >= 0);
    QVERIFY(PreviewRow(window, damaged));
    QVERIFY(pane->Picture().isNull());
    QCOMPARE(label->text(), QString::fromLatin1(app::kCannotPreviewPicture));
  }

  // Pictures of today's phones and cameras that no Qt reader here decodes
  // on its own: HEIC through libheif, camera raw files by the JPEG preview
  // they embed (160x120 in every fixture), WebP through Qt's plugin.
  void modernPicturesDecodeForThePreview() {
    struct Case {
      const char* file;
      QSize size;
    };
    const Case cases[] = {
        {"photo.cr2", {160, 120}}, {"photo.nef", {160, 120}}, {"photo.arw", {160, 120}}, {"photo.dng", {160, 120}},
        {"photo.orf", {160, 120}}, {"photo.rw2", {160, 120}}, {"photo.pef", {160, 120}}, {"photo.raf", {160, 120}},
        {"photo.cr3", {160, 120}}, {"photo.heic", {320, 240}}, {"photo.webp", {320, 240}},
    };
    for (const Case& c : cases) {
      const std::string path = std::string(PICTORIX_FIXTURE_DIR) + "/modern/" + c.file;
      if (!QFile::exists(QString::fromStdString(path))) QSKIP("the modern format fixtures were not built");
      const QImage picture = app::DecodePreviewPicture(path);
      QVERIFY2(!picture.isNull(), c.file);
      QCOMPARE(picture.size(), c.size);
    }
  }

  void firstBytesShowAsTextWithZeroBytesAsDots() {
    const unsigned char bytes[] = {'P', 'K', 0, 0, 'a', 0xE9};
    QCOMPARE(ui::BytesAsText(bytes, sizeof bytes), QStringLiteral(u"PK..a\u00e9"));
    std::vector<unsigned char> long_(2048, 'x');
    const QString text = ui::BytesAsText(long_.data(), long_.size());
    QCOMPARE(text.size(), 2048);
    QCOMPARE(text.at(1023), QChar(u'\n'));
    QCOMPARE(text.at(2047), QChar(u'\n'));
    QCOMPARE(text.count(u'\n'), 2);
  }
};

QTEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
