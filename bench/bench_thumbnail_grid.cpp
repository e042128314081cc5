// The thumbnail grid with a very large scan: N found photos (default
// 20,000) listed in the grid, paged through from the first page to the
// last. For every page it measures how long the window's thread is busy
// (showing the page and drawing it, thumbnails or their icons) and how long
// the worker takes until every photo of the page has its thumbnail. The
// photos come from an engine that writes one real JPEG (1600 x 1200) for
// each, so the decoding is what a card's photos cost; the reading of a
// real medium comes on top on the worker, never on the window.
//   QT_QPA_PLATFORM=offscreen bench_thumbnail_grid [N] [PAGES]
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/IFileRecoveryParse.h"
#include "platform/Status.h"
#include "ui/FoundFileModel.h"
#include "ui/ThumbnailGridModel.h"
#include "ui/ThumbnailSource.h"

using namespace pictorix;

namespace {

// Writes the same photo for every record.
class PhotoEngine : public IFileRecoveryParse {
 public:
  explicit PhotoEngine(QByteArray photo) : photo_(std::move(photo)) {}
  int OpenPartition(int, uint64_t, uint64_t, char16_t) override { return 0; }
  int Recover(const FoundFileRecord&, const std::string& destination, int) override {
    QFile file(QString::fromStdString(destination));
    if (!file.open(QIODevice::WriteOnly) || file.write(photo_) != photo_.size()) return kErrorIoDevice;
    return 0;
  }

 private:
  QByteArray photo_;
};

QByteArray MakePhoto() {
  QImage image(1600, 1200, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 1600, 1200);
  gradient.setColorAt(0, Qt::darkMagenta);
  gradient.setColorAt(1, Qt::yellow);
  painter.fillRect(image.rect(), gradient);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

double Ms(qint64 nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  QTemporaryDir cache;
  PhotoEngine engine(MakePhoto());

  std::vector<ui::FoundEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    FoundFileRecord record{};
    SetRecordName(record, "IMG_" + std::to_string(i) + ".JPG");
    record.sourceKind = kSourceQuickFat;
    record.recordNumber = i + 1;
    record.entrySector = static_cast<uint64_t>(i) * 8;
    record.size = 300000;
    record.intact = 1;
    entries.push_back(ui::FoundEntry{record, &engine});
  }
  ui::FoundSelection selection;
  ui::FoundFileModel model(&selection);
  ui::ThumbnailSource thumbnails;
  thumbnails.SetCacheFolder(cache.path());
  ui::ThumbnailGridModel grid(&model, &thumbnails);
  QListView view;
  view.setViewMode(QListView::IconMode);
  view.setIconSize(QSize(ui::ThumbnailSource::kSize, ui::ThumbnailSource::kSize));
  view.setGridSize(QSize(172, 184));
  view.setResizeMode(QListView::Adjust);
  view.setModel(&grid);
  view.resize(900, 600);
  view.show();
  model.SetEntries(std::move(entries));

  const int pages = std::min(model.PageCount(), argc > 2 ? std::atoi(argv[2]) : model.PageCount());
  std::vector<double> windowMs;
  std::vector<double> pageReadyMs;
  QElapsedTimer timer;
  for (int page = 0; page < pages; ++page) {
    timer.start();
    model.SetPage(page);
    // Every row asks for its picture, as drawing the whole page would.
    for (int row = 0; row < grid.rowCount(); ++row) grid.data(grid.index(row, 0), Qt::DecorationRole);
    view.grab();
    windowMs.push_back(Ms(timer.nsecsElapsed()));
    // The window goes on answering while the worker makes the thumbnails.
    double longestEventMs = 0;
    for (;;) {
      int shown = 0;
      for (int row = 0; row < grid.rowCount(); ++row) shown += grid.ThumbnailShown(row) ? 1 : 0;
      if (shown == grid.rowCount()) break;
      QElapsedTimer event;
      event.start();
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      longestEventMs = std::max(longestEventMs, Ms(event.nsecsElapsed()));
    }
    view.grab();
    pageReadyMs.push_back(Ms(timer.nsecsElapsed()));
    windowMs.back() = std::max(windowMs.back(), longestEventMs);
  }
  std::sort(windowMs.begin(), windowMs.end());
  std::sort(pageReadyMs.begin(), pageReadyMs.end());
  const auto median = [](const std::vector<double>& values) { return values[values.size() / 2]; };
  std::printf("%d found photos, %d pages of %d\n", count, pages, ui::FoundFileModel::kPageSize);
  std::printf("window thread busy per page:   median %7.1f ms, longest %7.1f ms\n", median(windowMs), windowMs.back());
  std::printf("page's thumbnails all made in: median %7.1f ms, longest %7.1f ms\n", median(pageReadyMs),
              pageReadyMs.back());
  return 0;
}
