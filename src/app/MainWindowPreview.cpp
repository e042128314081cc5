// The preview pane of the result page: the selected file is loaded by its
// engine in the preview progress window, then shown as a picture or as
// its first bytes.
#include "app/MainWindow.h"
#include "app/PreviewProcessWindow.h"
#include "app/jobs/LanguageKeys.h"
#include "engine/FileCategory.h"
#include "platform/Status.h"
#include "ui/LanguageText.h"
#include "ui/PreviewPane.h"

namespace pictorix::app {
namespace keys = language_keys;

namespace {

// A decoded picture this small is what a broken file decodes to.
constexpr int kSmallestPicture = 2;

}  // namespace

void MainWindow::Preview(const ui::FoundEntry& entry) {
  // A folder being read uses the same engine; the list is disabled meanwhile.
  if (listing_.isRunning() || previewing_) return;
  previewing_ = true;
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
  const QString name = QString::fromStdString(RecordName(entry.record));
  if (data.isPicture) {
    if (data.status == kSuccess && !data.picture.isNull() && data.picture.width() > kSmallestPicture &&
        data.picture.height() > kSmallestPicture) {
      ui_.PreviewPane->ShowPicture(data.picture);
      ui_.PreviewPane->setToolTip(QStringLiteral("%1\n%2").arg(ui::Message(keys::kMsgPreviewCaption), name));
    } else {
      ui_.PreviewPane->ShowText(QString::fromLatin1(kCannotPreviewPicture));
    }
    return;
  }
  if (data.status != kSuccess) {
    ui_.PreviewPane->ShowText(QStringLiteral("%1\n%2").arg(name, QString::fromStdString(StatusText(data.status))));
    return;
  }
  if (data.isMedia) {
    ui_.PreviewPane->ShowText(QStringLiteral("%1\n%2").arg(
        name, QString::fromStdString(FormatSize(static_cast<int64_t>(entry.record.size)))));
    return;
  }
  ui_.PreviewPane->ShowText(ui::BytesAsText(data.bytes.data(), data.bytes.size()));
}

}  // namespace pictorix::app
