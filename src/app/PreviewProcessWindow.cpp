/*
 * Runs one file's preview extraction on the JobDialog worker and leaves the result in data_, which
 * the caller reads through Data() after Run. Work sorts the file by its name's extension and calls
 * ExtractForPreview. The engine either writes a preview file or fills the 64 KiB buffer, and a
 * picture file is then decoded on the same worker. Progress reaches the widgets only through Post.
 */
#include "app/PreviewProcessWindow.h"

#include "app/PicturePreview.h"
#include "app/jobs/LanguageKeys.h"
#include "engine/FileCategory.h"
#include "ui/LanguageText.h"

namespace pictorix::app {
namespace keys = language_keys;

PreviewProcessWindow::PreviewProcessWindow(IFileRecoveryParse* engine, const FoundFileRecord& record,
                                           QWidget* parent) :
    JobDialog(parent), engine_(engine), record_(record) {
  ui_.setupUi(this);
  SetCancelQuestion(keys::kMsgPreviewAskCancel);
  connect(ui_.CancelBtn, &QPushButton::clicked, this, &JobDialog::AskCancel);
  setWindowTitle(ui::Text(keys::kPreviewProcessWnd, "title"));
  ui_.CancelBtn->setText(ui::Text(keys::kPreviewProcessWnd, "CancelBtn"));
  const QString name = QString::fromStdString(RecordName(record_));
  ui_.FileName->setText(name);
  ui_.stage->setText(QStringLiteral("%1 %2").arg(ui::Message(keys::kMsgPreviewStage), name));
  ui_.percent->setText(QStringLiteral("%1 0%").arg(ui::Message(keys::kMsgPreviewPercent)));
}

int PreviewProcessWindow::Run() { return RunModal([this] { return Work(); }); }

// `context` is the `this` handed to ExtractForPreview. Returning kUserCancel tells the engine to
// stop. Because lastPercent_ starts at -1, the first report (0) is posted, and after that only
// changes are.
int PreviewProcessWindow::OnProgress(void* context, int percent, int) {
  auto* window = static_cast<PreviewProcessWindow*>(context);
  if (window->CheckIn()) return kUserCancel;
  if (percent != window->lastPercent_) {
    window->lastPercent_ = percent;
    window->Post([window, percent] {
      window->ui_.progress->setValue(percent);
      window->ui_.percent->setText(QStringLiteral("%1 %2%").arg(ui::Message(keys::kMsgPreviewPercent)).arg(percent));
    });
  }
  return 0;
}

int PreviewProcessWindow::Work() {
  // The kind is set before the engine check, so a record whose extraction fails is still shown as
  // a picture or media file.
  const PreviewTarget target = PreviewTargetOf(ExtensionOf(RecordName(record_)));
  data_.isPicture = target == PreviewTarget::kPictureFile;
  data_.isMedia = target == PreviewTarget::kMediaFile;
  if (engine_ == nullptr) {
    data_.status = kErrorInvalidParameter;
    return 1;
  }
  // `count` goes in as the buffer's capacity and comes back as the number of bytes written. The
  // vector is trimmed to that on success and emptied on any failure.
  data_.bytes.resize(kPreviewTextBytes);
  uint32_t count = kPreviewTextBytes;
  data_.status = engine_->ExtractForPreview(record_, data_.filePath, data_.bytes.data(), count, OnProgress, this);
  data_.bytes.resize(data_.status == kSuccess ? count : 0);
  // The window may see a cancel that the engine did not report. Either way the status becomes
  // kUserCancel and Run gives 2.
  if (data_.status == kUserCancel || CancelRequested()) {
    data_.status = kUserCancel;
    return 2;
  }
  if (data_.status == kSuccess && data_.isPicture && !data_.filePath.empty()) {
    // Decoded by content, not by the preview file's ".jpg" name: a found
    // PNG, HEIC or camera raw file is written there too.
    data_.picture = DecodePreviewPicture(data_.filePath);
  }
  return 1;
}

}  // namespace pictorix::app
