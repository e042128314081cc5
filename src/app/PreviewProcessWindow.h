#pragma once
// The window that loads a found file for its preview: the file's engine
// writes a picture or a media file to its preview file, or a file of
// another type into memory (ExtractForPreview), on the worker thread; a
// picture is decoded there too, so the main window never waits on a disk.
#include <QImage>
#include <string>
#include <vector>

#include "app/JobDialog.h"
#include "engine/IFileRecoveryParse.h"
#include "ui_PreviewProcessWnd.h"

namespace pictorix::app {

// What a preview extraction gave.
struct PreviewData {
  int status = kSuccess;            // the engine's status, kUserCancel after a cancel
  std::string filePath;             // the preview file of a picture, audio or video
  std::vector<unsigned char> bytes;  // the first bytes of any other file
  QImage picture;                   // the decoded picture (null when it cannot be decoded)
  bool isPicture = false;
  bool isMedia = false;
};

// How many of a file's first bytes are shown as text.
inline constexpr uint32_t kPreviewTextBytes = 64 * 1024;

class PreviewProcessWindow : public JobDialog {
  Q_OBJECT

 public:
  PreviewProcessWindow(IFileRecoveryParse* engine, const FoundFileRecord& record, QWidget* parent);
  // Runs the extraction modally; 1 when it ended (see Data().status), 2 when cancelled.
  int Run();
  PreviewData& Data() { return data_; }

 private:
  int Work();
  static int OnProgress(void* context, int percent, int status);

  Ui::PreviewProcessWnd ui_;
  IFileRecoveryParse* engine_;
  FoundFileRecord record_;
  PreviewData data_;
  int lastPercent_ = -1;
};

}  // namespace pictorix::app
