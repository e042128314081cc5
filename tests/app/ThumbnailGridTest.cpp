// The thumbnail grid of the result page on the demo card: "ThumbBtn" shows
// the same page of found files as a grid, each found photo with a small
// picture of itself (made in the background, kept in the scan-log folder),
// ticking a picture ticks the file, and choosing one previews it.
#include <QDir>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainWindow.h"
#include "engine/FileCategory.h"
#include "engine/ScanHistory.h"
#include "support/AppTestSupport.h"
#include "ui/PreviewPane.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

constexpr int kScanTimeoutMs = 300000;

// Mean difference of two pictures of the same size, in grey levels.
double MeanDifference(const QImage& a, const QImage& b) {
  const QImage left = a.convertToFormat(QImage::Format_Grayscale8);
  const QImage right = b.convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int y = 0; y < left.height(); ++y) {
    for (int x = 0; x < left.width(); ++x) sum += std::abs(left.pixelColor(x, y).value() - right.pixelColor(x, y).value());
  }
  return sum / (left.width() * left.height());
}

}  // namespace

class ThumbnailGridTest : public QObject {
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
    if (card_.isEmpty()) QSKIP("the demo card could not be built (mkfs.vfat, mtools and ImageMagick are needed)");
  }

  void eachFoundPhotoShowsItsOwnPicture() {
    app::MainWindow window;
    window.resize(900, 560);
    window.show();
    QVERIFY(ScanForPhotos(window, card_, {}, kScanTimeoutMs));
    auto* grid = window.findChild<QListView*>(QStringLiteral("ThumbGrid"));
    auto* list = window.findChild<QTableView*>(QStringLiteral("FileList"));
    auto* toggle = window.findChild<QPushButton*>(QStringLiteral("ThumbBtn"));
    QVERIFY(!grid->isVisible() && list->isVisible());
    toggle->click();
    QVERIFY(grid->isVisible() && !list->isVisible());

    ui::FoundFileModel& model = window.FileListModel();
    ui::ThumbnailGridModel& thumbnails = window.ThumbnailModel();
    QCOMPARE(grid->model()->rowCount(), model.rowCount());
    // Every found photo with an original shows a picture of that original.
    int compared = 0;
    for (int row = 0; row < model.rowCount(); ++row) {
      const QString name = QString::fromStdString(RecordName(model.EntryAtRow(row).record));
      const QString original = DemoOriginalOf(name);
      if (original.isEmpty() || PreviewTargetOf(ExtensionOf(name.toStdString())) != PreviewTarget::kPictureFile) {
        continue;
      }
      const QModelIndex cell = thumbnails.index(row, 0);
      grid->model()->data(cell, Qt::DecorationRole);  // asks for it, as painting does
      QVERIFY2(WaitUntil([&] { return thumbnails.ThumbnailShown(row); }, 60000), qPrintable(name));
      const QImage shown = thumbnails.data(cell, Qt::DecorationRole).value<QPixmap>().toImage();
      const QImage full = QImageReader(original).read();
      const QSize expected = full.size().scaled(ui::ThumbnailSource::kSize, ui::ThumbnailSource::kSize, Qt::KeepAspectRatio);
      QCOMPARE(shown.size(), expected);
      const double difference =
          MeanDifference(shown, full.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
      QVERIFY2(difference < 12, qPrintable(QStringLiteral("%1 differs by %2").arg(name).arg(difference)));
      ++compared;
    }
    QVERIFY(compared >= 4);
    // Kept in the scan-log folder for the next run.
    const QDir cache(QString::fromStdString(ScanHistory::DefaultScanLogFolder()) + QStringLiteral("/thumbnails"));
    QVERIFY(cache.entryList({QStringLiteral("*.jpg")}, QDir::Files).size() >= compared);

    // Ticking a picture ticks its file; choosing one previews it in the pane.
    int photo = -1;
    for (int row = 0; row < model.rowCount() && photo < 0; ++row) {
      if (model.EntryAtRow(row).record.isDirectory == 0) photo = row;
    }
    QVERIFY(photo >= 0);
    window.Selection().Clear();
    QVERIFY(grid->model()->setData(grid->model()->index(photo, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(window.Selection().Count(), size_t{1});
    QVERIFY(window.Selection().Contains(model.EntryAtRow(photo)));
    auto* pane = window.findChild<ui::PreviewPane*>(QStringLiteral("PreviewPane"));
    auto* text = window.findChild<QLabel*>(QStringLiteral("PreviewEdit"));
    RunSoon([&] { grid->setCurrentIndex(grid->model()->index(photo, 0)); });
    QVERIFY(WaitUntil([&] {
      return QApplication::activeModalWidget() == nullptr && (!pane->Picture().isNull() || !text->text().isEmpty());
    }, 60000));
    QCOMPARE(list->currentIndex().row(), photo);
    toggle->click();
    QVERIFY(!grid->isVisible() && list->isVisible());
  }
};

QTEST_MAIN(ThumbnailGridTest)
#include "ThumbnailGridTest.moc"
