#pragma once
// The image window: copies a disk, a volume or a free stretch sector by
// sector into an image file on its worker thread (RunImageJob), with the
// percent, the sectors copied and the time left once it is estimated.
#include <string>

#include "app/JobDialog.h"
#include "app/jobs/ImageJob.h"
#include "ui_CreateImageWnd.h"

namespace pictorix::app {

class CreateImageWindow : public JobDialog {
  Q_OBJECT

 public:
  CreateImageWindow(ImageSource source, std::string imagePath, QWidget* parent);
  // Runs the copy modally; a cancelled or failed copy leaves the part written.
  ImageJobOutcome Run();

 private:
  void Show(const ImageProgress& progress);

  Ui::CreateImageWnd ui_;
  ImageSource source_;
  std::string imagePath_;
  ImageProgress shown_{-1, 0, 0, -2};  // worker side: the last report posted
};

}  // namespace pictorix::app
