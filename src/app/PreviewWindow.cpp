/*
 * Steps through the picture entries of a found-file list. Each file is loaded in a nested modal
 * PreviewProcessWindow, and its data goes to ShowPreviewData. shown_ is the position on screen,
 * and loading_ marks a load whose modal loop is running. UpdateButtons follows every change of
 * either.
 */
#include "app/PreviewWindow.h"

#include <QTimer>

#include "app/PreviewDisplay.h"
#include "app/PreviewProcessWindow.h"
#include "app/jobs/LanguageKeys.h"
#include "engine/FileCategory.h"
#include "ui/LanguageText.h"

namespace pictorix::app {
namespace keys = language_keys;

namespace {

// Directories and any extension that does not map to kPictureFile are skipped, so Prev and Next
// pass over media and other files.
bool IsPhotoEntry(const ui::FoundEntry& entry) {
  return entry.record.isDirectory == 0 &&
         PreviewTargetOf(ExtensionOf(RecordName(entry.record))) == PreviewTarget::kPictureFile;
}

}  // namespace

PreviewWindow::PreviewWindow(std::vector<ui::FoundEntry> files, int shown, RecoverOne recover, QWidget* parent) :
    QDialog(parent), files_(std::move(files)), shown_(shown), recover_(std::move(recover)) {
  ui_.setupUi(this);
  setWindowTitle(ui::Text(keys::kPreviewWnd, keys::kTitle));
  for (QPushButton* button : {ui_.PrevBtn, ui_.NextBtn, ui_.RecoveryBtn, ui_.CancelBtn}) {
    button->setText(ui::Text(keys::kPreviewWnd, button->objectName().toLatin1().constData()));
  }
  ui_.PreviewPane->SetFitText(ui::Text(keys::kMainWnd, "FitBtn"));
  ui_.PreviewPane->SetMediaTexts(PlayerTexts());
  connect(ui_.PrevBtn, &QPushButton::clicked, this, [this] { Step(-1); });
  connect(ui_.NextBtn, &QPushButton::clicked, this, [this] { Step(+1); });
  connect(ui_.CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_.RecoveryBtn, &QPushButton::clicked, this, [this] {
    if (recover_ && shown_ >= 0 && shown_ < static_cast<int>(files_.size())) recover_(files_[shown_]);
  });
  UpdateButtons();
}

void PreviewWindow::Run() {
  // A zero-delay timer fires once exec's loop is running, so the progress window opens over a
  // preview window that is already shown.
  QTimer::singleShot(0, this, [this] { ShowFile(shown_); });
  exec();
}

// Example: with 5 files and photos at 1 and 4, position 1 with +1 checks 2, 3 and 4 and returns 4.
// With -1 it checks 0 and returns -1. The starting file need not be a photo.
int PreviewWindow::NextPhoto(int position, int direction) const {
  for (int i = position + direction; i >= 0 && i < static_cast<int>(files_.size()); i += direction) {
    if (IsPhotoEntry(files_[i])) return i;
  }
  return -1;
}

void PreviewWindow::UpdateButtons() {
  ui_.PrevBtn->setEnabled(!loading_ && NextPhoto(shown_, -1) >= 0);
  ui_.NextBtn->setEnabled(!loading_ && NextPhoto(shown_, +1) >= 0);
  ui_.RecoveryBtn->setEnabled(!loading_ && shown_ >= 0 && shown_ < static_cast<int>(files_.size()));
}

void PreviewWindow::Step(int direction) {
  const int next = NextPhoto(shown_, direction);
  if (next >= 0) ShowFile(next);
}

void PreviewWindow::ShowFile(int position) {
  // Keeps a second load from starting while the nested modal loop of an earlier one still delivers
  // events.
  if (loading_ || position < 0 || position >= static_cast<int>(files_.size())) return;
  const ui::FoundEntry& entry = files_[position];
  shown_ = position;
  ui_.FileName->setText(QString::fromStdString(RecordName(entry.record)));
  ui_.PreviewPane->Clear();
  loading_ = true;
  UpdateButtons();
  // 2 means cancelled. The progress window is scoped so it is destroyed, after its data is moved
  // out, before the pane is filled. On a cancel the pane stays cleared, but shown_ already names
  // the new file.
  int result = 2;
  PreviewData data;
  {
    PreviewProcessWindow window(entry.engine, entry.record, this);
    result = window.Run();
    data = std::move(window.Data());
  }
  loading_ = false;
  UpdateButtons();
  if (result == 1) ShowPreviewData(*ui_.PreviewPane, entry.record, data);
}

}  // namespace pictorix::app
