/*
 * Turns a finished preview extraction into what the pane shows. Pictures are handled first and
 * never reach the status or text branches, so a failed picture extraction shows
 * kCannotPreviewPicture rather than the error. Other records show the error, then the media player
 * when a preview file exists, and otherwise their first bytes as text.
 */
#include "app/PreviewDisplay.h"

#include "app/jobs/LanguageKeys.h"
#include "disk/VolumeList.h"
#include "platform/Status.h"
#include "ui/LanguageText.h"

namespace pictorix::app {
namespace keys = language_keys;

namespace {

// A decoded picture this small is what a broken file decodes to.
constexpr int kSmallestPicture = 2;

}  // namespace

ui::MediaTexts PlayerTexts() {
  return {ui::Text(keys::kMainWnd, "PlayBtn"), ui::Text(keys::kMainWnd, "PauseBtn"),
          ui::Text(keys::kMainWnd, "OpenWithBtn"), ui::Message(keys::kMsgPlayerFailed)};
}

void ShowPreviewData(ui::PreviewPane& pane, const FoundFileRecord& record, const PreviewData& data) {
  const QString name = QString::fromStdString(RecordName(record));
  // Cleared first so that a picture's caption does not stay on a later text or media view.
  pane.setToolTip({});
  if (data.isPicture) {
    // Both sides must exceed 2: a 2x2 decode counts as broken, while a 3x3 one is shown.
    if (data.status == kSuccess && !data.picture.isNull() && data.picture.width() > kSmallestPicture &&
        data.picture.height() > kSmallestPicture) {
      pane.ShowPicture(data.picture);
      pane.setToolTip(QStringLiteral("%1\n%2").arg(ui::Message(keys::kMsgPreviewCaption), name));
    } else {
      pane.ShowText(QString::fromLatin1(kCannotPreviewPicture));
    }
    return;
  }
  if (data.status != kSuccess) {
    pane.ShowText(QStringLiteral("%1\n%2").arg(name, QString::fromStdString(StatusText(data.status))));
    return;
  }
  // A media record that came back with no preview path falls through to the text view of its
  // bytes.
  if (data.isMedia && !data.filePath.empty()) {
    pane.ShowMedia(
        QString::fromStdString(data.filePath), name,
        QStringLiteral("%1\n%2").arg(name, QString::fromStdString(FormatSize(static_cast<int64_t>(record.size)))));
    return;
  }
  pane.ShowText(ui::BytesAsText(data.bytes.data(), data.bytes.size()));
}

}  // namespace pictorix::app
