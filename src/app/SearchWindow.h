#pragma once
// The listing window: runs the SearchJob over every scanned target's engine
// on its worker thread (the found files of the chosen extensions).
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
  // Runs the listing modally; kFinished, or kCancelled.
  JobEnd Run();
  // What was found, target after target (what was listed before a cancel).
  std::vector<ui::FoundEntry>& Found() { return found_; }

 private:
  Ui::SearchProcessWnd ui_;
  std::vector<ScanTarget>& targets_;
  std::string pattern_;
  std::vector<ui::FoundEntry> found_;
  int lastPercent_ = -1;
};

}  // namespace pictorix::app
