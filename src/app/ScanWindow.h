#pragma once
// The scan window: scans the chosen targets one after the other on its
// worker thread (ScanJob) and shows the stage, percent, bar, time left,
// sectors and files found. An earlier unfinished scan of a target may be
// continued; a confirmed cancel keeps what was found.
#include <vector>

#include "app/JobDialog.h"
#include "app/jobs/ScanJob.h"
#include "ui_ScanWnd.h"

namespace pictorix::app {

class ScanWindow : public JobDialog {
  Q_OBJECT

 public:
  ScanWindow(std::vector<ScanTarget>& targets, QWidget* parent);
  // Runs the scan modally; its end (JobEnd). NoEngine() tells when a
  // target could not be opened.
  JobEnd Run();
  int FailedStatus() const { return failedStatus_; }
  bool NoEngine() const { return failedStatus_ != 0; }
  bool Cancelled() const { return cancelled_; }
  void RetranslateTexts();

 private:
  void ShowProgress(const ScanProgressView& view);

  Ui::ScanWnd ui_;
  std::vector<ScanTarget>& targets_;
  int failedStatus_ = 0;
  bool cancelled_ = false;
  int lastPercent_ = -1;
  uint64_t lastPostMs_ = 0;
};

}  // namespace pictorix::app
