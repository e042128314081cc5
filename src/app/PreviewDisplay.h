#pragma once
// Showing what a preview extraction gave, in the result page's pane and in
// the preview window alike: a picture at its natural size, "Can not
// preview the picture!" for one that cannot be decoded, a media file in the
// pane's player, the error of a failed extraction, or a file's first bytes.
#include "app/PreviewProcessWindow.h"
#include "ui/PreviewPane.h"

namespace pictorix::app {

// Shown for a picture whose data cannot be decoded.
inline constexpr char kCannotPreviewPicture[] = "Can not preview the picture!";

// The media player's texts in the current language.
ui::MediaTexts PlayerTexts();

void ShowPreviewData(ui::PreviewPane& pane, const FoundFileRecord& record, const PreviewData& data);

}  // namespace pictorix::app
