// The result page with a very large scan: a scan log of N found files
// (default 200,000) in one folder is listed into the result list, its first
// page drawn, sorted by size both ways and ticked all at once. Prints the
// time of each step. Reading the folder runs on a worker thread in the
// window; every other step runs on the window's thread, so its figure is how
// long the window would not answer.
//   QT_QPA_PLATFORM=offscreen bench_large_result_list [N]
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "engine/ScanLogStore.h"
#include "ui/FoundFileModel.h"

using namespace pictorix;

namespace {

void Report(const char* step, QElapsedTimer& timer) {
  std::printf("%-34s %8.1f ms\n", step, static_cast<double>(timer.nsecsElapsed()) / 1e6);
  timer.restart();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
  QTemporaryDir folder;

  // A scan log as an engine leaves it: one folder, every file linked under it.
  QElapsedTimer timer;
  timer.start();
  ScanLogStore store;
  if (store.Open(folder.path().toStdString(), "Bench") != 0) return 1;
  uint32_t seed = 12345;
  for (int i = 0; i < count; ++i) {
    FoundFileRecord* record = store.Append();
    seed = seed * 1103515245u + 12345u;
    SetRecordName(*record, "IMG_" + std::to_string(i) + ".JPG");
    record->sourceKind = kSourceQuickFat;
    record->deleted = 1;
    record->intact = 1;
    record->entryKey = i + 100;
    record->size = seed % 20000000u;
    record->entrySector = static_cast<uint64_t>(i) * 8;
    store.LinkRecord(0, 0, static_cast<int32_t>(store.GetRecordCount()), record->entryKey, nullptr);
  }
  (void)store.Flush();  // a benchmark on a local folder
  std::printf("%d found files\n", count);
  Report("write the scan log", timer);

  RecordList records;
  (void)store.ListChildren(MakeRelationKey(0, 0), records);
  Report("read the folder (worker thread)", timer);

  ui::FoundSelection selection;
  ui::FoundFileModel model(&selection);
  QTableView view;
  view.setModel(&model);
  view.resize(800, 500);
  view.show();
  std::vector<ui::FoundEntry> entries;
  entries.reserve(records.size());
  for (const FoundFileRecord& record : records) entries.push_back(ui::FoundEntry{record, nullptr});
  RecordList().swap(records);
  model.SetEntries(std::move(entries));
  view.grab();  // draws the first page
  Report("list and draw the first page", timer);

  model.SortBy(ui::FoundFileModel::kSize, Qt::AscendingOrder);
  view.grab();
  Report("sort by size, ascending", timer);
  model.SortBy(ui::FoundFileModel::kSize, Qt::DescendingOrder);
  view.grab();
  Report("sort by size, descending", timer);
  model.SortBy(ui::FoundFileModel::kName, Qt::AscendingOrder);
  view.grab();
  Report("sort by name", timer);

  model.SetAllTicked(true);
  view.grab();
  Report("tick everything", timer);
  model.SetPage(model.PageCount() - 1);
  view.grab();
  Report("go to the last page", timer);
  std::printf("ticked: %zu files, %llu bytes, rows in the view: %d\n", selection.Count(),
              static_cast<unsigned long long>(selection.TotalBytes()), model.rowCount());
  return selection.Count() == static_cast<size_t>(count) ? 0 : 1;
}
