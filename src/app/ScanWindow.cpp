/*
 * Runs a ScanJob over targets_, which is the caller's vector held by reference, and reflects the
 * job's stages and progress. Run's three callbacks run on the worker. Stage lines and throttled
 * progress views are posted to the window. The resume question is asked through AskOnWindow, and
 * only its answer returns to the worker. After RunJob, the job's failure status and cancel flag
 * are kept for the caller.
 */
#include "app/ScanWindow.h"

#include "app/JobTexts.h"
#include "app/jobs/LanguageKeys.h"
#include "deepscan/CProfessionalRecovery.h"
#include "platform/Clock.h"
#include "ui/LanguageText.h"
#include "ui/MessageBox.h"

namespace pictorix::app {
namespace keys = language_keys;

namespace {
// The deep scan reports after every 64 KiB; the window is redrawn at most
// this often unless the percent changes.
constexpr uint64_t kRedrawMs = 100;
}  // namespace

ScanWindow::ScanWindow(std::vector<ScanTarget>& targets, QWidget* parent) : JobDialog(parent), targets_(targets) {
  ui_.setupUi(this);
  SetCancelQuestion(keys::kMsgScanAskCancel);
  connect(ui_.cancelbtn, &QPushButton::clicked, this, &JobDialog::AskCancel);
  // Both counters stay hidden until a view's showCounters asks for them.
  ui_.sectors->hide();
  ui_.totalfile->hide();
  RetranslateTexts();
  if (!targets_.empty()) ui_.stage->setText(ScanStageLine(targets_.front()));
  // Fills the bar and texts from an initial view before the first report arrives.
  ShowProgress(MakeScanProgressView(0, 100, -1, 0, 0, 0));
  // Replaces the time text that ShowProgress just set with the "unknown" message.
  ui_.time->setText(ui::Message(keys::kMsgScanTimeUnknown));
}

void ScanWindow::RetranslateTexts() {
  setWindowTitle(ui::Text(keys::kScanWnd, "title"));
  ui_.cancelbtn->setText(ui::Text(keys::kScanWnd, "cancelbtn"));
}

JobEnd ScanWindow::Run() {
  size_t stageIndex = 0;
  ScanJobCallbacks callbacks;
  // Both run on the worker thread.
  callbacks.onStage = [this, stageIndex](const std::string&) mutable {
    if (stageIndex >= targets_.size()) return;
    const QString line = ScanStageLine(targets_[stageIndex++]);
    Post([this, line] { ui_.stage->setText(line); });
  };
  callbacks.onProgress = [this](const ScanProgressView& view) {
    const uint64_t now = TickCountMs();
    // Example: percent 42 reported at 1000 ms and again at 1050 ms is skipped, and at 1100 ms it
    // is posted. A changed percent is posted at once.
    if (view.shownPercent == lastPercent_ && now - lastPostMs_ < kRedrawMs) return;
    lastPercent_ = view.shownPercent;
    lastPostMs_ = now;
    Post([this, view] { ShowProgress(view); });
  };
  callbacks.continueEarlierScan = [this](const ScanTarget& target) {
    // Only an engine that is a CProfessionalRecovery can be continued. Every other engine makes a
    // new scan.
    auto* deep = dynamic_cast<CProfessionalRecovery*>(target.engine.get());
    // A finished earlier scan is not continued: the user asked for a new scan.
    if (deep == nullptr || deep->EarlierScanFinished()) return false;
    // Only a Yes continues the earlier scan. Any other answer starts a new one.
    return AskOnWindow([this] {
      return ui::ShowMessage(this, ui::MessageKind::kQuestion, ui::Message(keys::kMsgAskResume)) == ui::kAnswerYes;
    });
  };
  ScanJob job(targets_, true, std::move(callbacks));
  const JobEnd end = RunJob(job);
  failedStatus_ = job.FailedStatus();
  cancelled_ = job.Cancelled();
  return end;
}

void ScanWindow::ShowProgress(const ScanProgressView& view) {
  const ScanProgressTexts texts = MakeScanProgressTexts(view);
  ui_.progress->setValue(texts.percent);
  ui_.percent->setText(texts.percentText);
  ui_.time->setText(texts.timeText);
  ui_.sectors->setVisible(texts.showCounters);
  ui_.totalfile->setVisible(texts.showCounters);
  if (texts.showCounters) {
    ui_.sectors->setText(texts.sectorsText);
    ui_.totalfile->setText(texts.filesText);
  }
}

}  // namespace pictorix::app
