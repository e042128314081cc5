#pragma once
// The listing window: asks every scanned target's engine, on its worker
// thread, for the found files of the chosen extensions (SearchByExtensions).
#include <string>
#include <vector>

#include "app/JobDialog.h"
#include "app/jobs/ScanJob.h"
#include "ui/FoundSelection.h"
#include "ui_SearchProcessWnd.h"

namespace pictorix::app {

class SearchWindow : public JobDialog {
  Q_OBJECT

 public:
  SearchWindow(std::vector<ScanTarget>& targets, std::string pattern, QWidget* parent);
  // Runs the listing modally; 1 when it ran, 2 when it was cancelled.
  int Run();
  // What was found, target after target (what was listed before a cancel).
  std::vector<ui::FoundEntry>& Found() { return found_; }

 private:
  int Work();
  static int OnProgress(void* context, int percent, int reserved);

  Ui::SearchProcessWnd ui_;
  std::vector<ScanTarget>& targets_;
  std::string pattern_;
  std::vector<ui::FoundEntry> found_;
  int lastPercent_ = -1;
};

}  // namespace pictorix::app
