#pragma once
// The recovery window: writes the ticked files into the chosen folder on its
// worker thread (RecoveryJob: one subfolder per category, nothing
// overwritten), shows the file being written, the counts and, in
// "DetailList", one row per file with its outcome, and stays open with the
// summary until the user closes it: below the counts, the files written
// with unreadable sectors and, when the destination could take no more
// files, why the recovery stopped. "OpenBtn" opens the folder in the
// desktop's file manager.
#include <string>
#include <vector>

#include "app/JobDialog.h"
#include "app/jobs/RecoveryJob.h"
#include "ui_RecoverProcessWnd.h"

namespace pictorix::app {

class RecoveryWindow : public JobDialog {
  Q_OBJECT

 public:
  RecoveryWindow(std::vector<RecoveryItem> items, std::string destination, QWidget* parent);
  RecoverySummary Run();

 private:
  void JobEnded(int result) override;
  void ShowDetails(bool shown);
  QString CountsText(const RecoverySummary& summary) const;
  QString DestinationLine() const;
  // The lines below the counts once the job has ended ("" when none).
  QString NoticeText() const;

  Ui::RecoverProcessWnd ui_;
  std::vector<RecoveryItem> items_;
  std::string destination_;
  RecoverySummary summary_;
  RecoveryJob* job_ = nullptr;  // while it runs
  // Worker side: the file shown as being written, so that each is posted once.
  std::string shownPath_;
  int shownPercent_ = -1;
};

}  // namespace pictorix::app
