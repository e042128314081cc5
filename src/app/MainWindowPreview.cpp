// The preview pane of the result page: the selected file is loaded by its
// engine in the preview progress window, then shown as a picture or as
// its first bytes; a file row opened (double click, Enter) shows the
// preview window, which steps through the photos of the page.
#include "app/MainWindow.h"
#include "app/PreviewDisplay.h"
#include "app/PreviewWindow.h"

namespace pictorix::app {

void MainWindow::Preview(const ui::FoundEntry& entry) {
  // A folder being read uses the same engine; the list is disabled meanwhile.
  if (listing_.isRunning() || previewing_) return;
  previewing_ = true;
  ui::ThumbnailHold hold(thumbnails_);
  ui_.PreviewPane->Clear();
  int result = 2;
  PreviewData data;
  {
    PreviewProcessWindow window(entry.engine, entry.record, this);
    result = window.Run();
    data = std::move(window.Data());
  }
  previewing_ = false;
  if (result != 1) return;  // cancelled: the pane stays empty
  ShowPreviewData(*ui_.PreviewPane, entry.record, data);
}

void MainWindow::OpenPreviewWindow(const QModelIndex& index) {
  if (!index.isValid() || listing_.isRunning() || previewing_) return;
  // The files of the shown page, in the order shown.
  std::vector<ui::FoundEntry> files;
  int shown = -1;
  for (int row = 0; row < fileModel_->rowCount(); ++row) {
    const ui::FoundEntry& entry = fileModel_->EntryAtRow(row);
    if (entry.record.isDirectory != 0) continue;
    if (row == index.row()) shown = static_cast<int>(files.size());
    files.push_back(entry);
  }
  if (shown < 0) return;
  previewing_ = true;
  ui::ThumbnailHold hold(thumbnails_);
  // The preview window writes the same preview file: the pane lets go of it.
  ui_.PreviewPane->Clear();
  PreviewWindow window(std::move(files), shown, [this](const ui::FoundEntry& entry) { RecoverItems({entry}); }, this);
  window.Run();
  previewing_ = false;
}

}  // namespace pictorix::app
