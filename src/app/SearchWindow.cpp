/*
 * Runs a SearchJob over the engines of targets_. It shows which target is being listed and the
 * percent, then moves the job's found entries into found_ when it ends.
 */
#include "app/SearchWindow.h"

#include "app/JobTexts.h"
#include "app/jobs/LanguageKeys.h"
#include "app/jobs/SearchJob.h"
#include "ui/LanguageText.h"

namespace pictorix::app {
namespace keys = language_keys;

SearchWindow::SearchWindow(std::vector<ScanTarget>& targets, std::string pattern, QWidget* parent) :
    JobDialog(parent), targets_(targets), pattern_(std::move(pattern)) {
  ui_.setupUi(this);
  SetCancelQuestion(keys::kMsgListAskCancel);
  connect(ui_.cancelbtn, &QPushButton::clicked, this, &JobDialog::AskCancel);
  setWindowTitle(ui::Text(keys::kSearchProcessWnd, "title"));
  ui_.cancelbtn->setText(ui::Text(keys::kSearchProcessWnd, "cancelbtn"));
}

JobEnd SearchWindow::Run() {
  std::vector<IFileRecoveryParse*> engines;
  // Engines are collected in target order, so the index given to SetEngineStarted maps straight
  // back to targets_[index]. The targets keep owning them.
  for (const ScanTarget& target : targets_) engines.push_back(target.engine.get());
  SearchJob job(std::move(engines), pattern_);
  // Both run on the worker thread.
  job.SetEngineStarted([this](size_t index) {
    const QString line = ListStageLine(targets_[index]);
    Post([this, line] { ui_.stage->setText(line); });
  });
  Control().SetProgressSink([this](const JobProgress& progress) {
    // lastPercent_ starts at -1, so 0 is posted and after that only changes are.
    if (progress.percent == lastPercent_) return;
    const int percent = lastPercent_ = progress.percent;
    Post([this, percent] {
      ui_.progress->setValue(percent);
      ui_.percent->setText(QStringLiteral("%1 %2%").arg(ui::Message(keys::kMsgListPercent)).arg(percent));
    });
  });
  const JobEnd end = RunJob(job);
  // Moved out after a cancel too, so Found() holds what was listed up to then.
  found_ = std::move(job.Found());
  return end;
}

}  // namespace pictorix::app
