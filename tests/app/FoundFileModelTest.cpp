// The result list's model: folders above files in every order, paging over
// the sorted list, ticking every page at once; and the texts of the scan
// window for the reports an engine gives.
#include <QTest>

#include "app/JobTexts.h"
#include "support/AppTestSupport.h"
#include "ui/FoundFileModel.h"
#include "ui/LanguageText.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

// Value-initialised, so every record field not set here is zero; intact is set to 1 for every
// entry.
ui::FoundEntry Entry(const char* name, uint64_t size, bool folder, int number) {
  ui::FoundEntry entry{};
  SetRecordName(entry.record, name);
  entry.record.size = size;
  entry.record.isDirectory = folder ? 1 : 0;
  entry.record.recordNumber = number;
  entry.record.intact = 1;
  return entry;
}

// Reads all entries through EntryAt, not only the rows of the page shown.
QStringList Names(const ui::FoundFileModel& model) {
  QStringList names;
  for (int i = 0; i < model.EntryCount(); ++i) names << QString::fromStdString(RecordName(model.EntryAt(i).record));
  return names;
}

}  // namespace

class FoundFileModelTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;

 private slots:
  void initTestCase() { UsePrivateFolders(root_.path()); }

  // Both folders have size 0 and b-dir is given first, so the size rows and "type up" expect b-dir
  // above A-dir, while the name rows order them ignoring case; among files, "type up" puts the two
  // jpg names, whatever their case, above the png.
  void sortingKeepsFoldersAboveFiles_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("size up") << int(ui::FoundFileModel::kSize) << int(Qt::AscendingOrder)
                             << QStringList{"b-dir", "A-dir", "small.png", "mid.JPG", "big.jpg"};
    QTest::newRow("size down") << int(ui::FoundFileModel::kSize) << int(Qt::DescendingOrder)
                               << QStringList{"b-dir", "A-dir", "big.jpg", "mid.JPG", "small.png"};
    QTest::newRow("name up, case ignored") << int(ui::FoundFileModel::kName) << int(Qt::AscendingOrder)
                                           << QStringList{"A-dir", "b-dir", "big.jpg", "mid.JPG", "small.png"};
    QTest::newRow("name down") << int(ui::FoundFileModel::kName) << int(Qt::DescendingOrder)
                               << QStringList{"b-dir", "A-dir", "small.png", "mid.JPG", "big.jpg"};
    QTest::newRow("type up") << int(ui::FoundFileModel::kType) << int(Qt::AscendingOrder)
                             << QStringList{"b-dir", "A-dir", "big.jpg", "mid.JPG", "small.png"};
  }

  void sortingKeepsFoldersAboveFiles() {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    ui::FoundSelection selection;
    ui::FoundFileModel model(&selection);
    // Folders have size 0 and sit among the files before sorting.
    model.SetEntries({Entry("small.png", 10, false, 1), Entry("b-dir", 0, true, 2), Entry("big.jpg", 3000, false, 3),
                      Entry("A-dir", 0, true, 4), Entry("mid.JPG", 200, false, 5)});
    // SetEntries alone already moves the folders to the top, in their given order, before any
    // SortBy.
    QCOMPARE(Names(model).mid(0, 2), (QStringList{"b-dir", "A-dir"}));
    // The order travels through the data table as an int and is cast back to Qt::SortOrder here.
    model.SortBy(column, static_cast<Qt::SortOrder>(order));
    QCOMPARE(Names(model), expected);
  }

  void pagesShowTheSortedListAndTickingAllCoversEveryPage() {
    ui::FoundSelection selection;
    ui::FoundFileModel model(&selection);
    std::vector<ui::FoundEntry> entries;
    // Two full pages and five more give 3 pages, the last with 5 rows; the sizes run from 0 to
    // count-1.
    const int count = ui::FoundFileModel::kPageSize * 2 + 5;
    for (int i = 0; i < count; ++i) entries.push_back(Entry("f.jpg", static_cast<uint64_t>(i), false, i + 1));
    model.SetEntries(std::move(entries));
    QCOMPARE(model.PageCount(), 3);
    QCOMPARE(model.rowCount(), ui::FoundFileModel::kPageSize);
    model.SortBy(ui::FoundFileModel::kSize, Qt::DescendingOrder);
    // Sorted by size, descending, page 0 starts with the largest size, count-1, and the last page
    // ends with size 0.
    QCOMPARE(uint64_t{model.EntryAtRow(0).record.size}, uint64_t(count - 1));
    model.SetPage(2);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(uint64_t{model.EntryAtRow(4).record.size}, uint64_t{0});

    // Ticking reaches every entry, not just the page shown, so TotalBytes is 0+1+...+(count-1) =
    // count*(count-1)/2; with 5 entries that is 10.
    model.SetAllTicked(true);
    QCOMPARE(selection.Count(), size_t(count));
    QCOMPARE(selection.TotalBytes(), uint64_t(count) * (count - 1) / 2);
    QVERIFY(model.AllTicked());
    // index(0, 0) is row 0 of the page now shown, which is page 2.
    QCOMPARE(model.data(model.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Unticking one row on the shown page.
    QVERIFY(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(selection.Count(), size_t(count - 1));
    QVERIFY(!model.AllTicked());
  }

  void scanWindowTextsFollowTheReport() {
    // Share 100 at 50 % shows 50 %, share 9 at 100 % shows 9 %.
    app::ScanProgressTexts texts = app::MakeScanProgressTexts(MakeScanProgressView(50, 100, 30, 5, 10, 2));
    // The arguments read as progress, share, seconds left, sectors read, sector total and files
    // found, as the expected texts show.
    QCOMPARE(texts.percent, 50);
    QCOMPARE(texts.percentText, QStringLiteral("Scanned: 50%"));
    QCOMPARE(texts.timeText, QStringLiteral("Time left: 30 Sec"));
    QCOMPARE(texts.sectorsText, QStringLiteral("Sectors: 5 / 10"));
    QCOMPARE(texts.filesText, QStringLiteral("Files found: 2"));
    texts = app::MakeScanProgressTexts(MakeScanProgressView(100, 9, 30, 5, 10, 2));
    QCOMPARE(texts.percent, 9);
    QCOMPARE(texts.timeText, QStringLiteral("Time left: estimating..."));  // only the sweep knows the time
    // No sector total: the counters are hidden.
    texts = app::MakeScanProgressTexts(MakeScanProgressView(20, 90, 3700, 0, 0, 0));
    // A sector total of 0 hides the counters, while a time is still given.
    QVERIFY(!texts.showCounters);
    // 3700 s is 1 hour, 1 minute and 40 seconds; the 40 seconds are not shown.
    QCOMPARE(texts.timeText, QStringLiteral("Time left: 1 Hour 1 Min"));
    // Done and no time: the time line is emptied.
    QVERIFY(app::MakeScanProgressTexts(MakeScanProgressView(100, 100, -1, 1, 1, 0)).timeText.isEmpty());
  }

  void formatsFromLanguageFilesAreFilledSafely() {
    // Each %s or %d takes the next argument, in order.
    QCOMPARE(ui::FillFormat(QStringLiteral("Selected: %s in %d files"), {"1 MB", "3"}), QStringLiteral("Selected: 1 MB in 3 files"));
    // %% gives a single %, a %s with no argument left becomes empty, and the unknown %n stays as
    // written.
    QCOMPARE(ui::FillFormat(QStringLiteral("100%% %s %s %n"), {"a"}), QStringLiteral("100% a  %n"));
    // A conversion with flags and a length modifier is replaced whole by the argument, without
    // padding, and a lone % at the end is kept.
    QCOMPARE(ui::FillFormat(QStringLiteral("%08lld %"), {"7"}), QStringLiteral("7 %"));
  }
};

QTEST_MAIN(FoundFileModelTest)
#include "FoundFileModelTest.moc"
