/*
 * Runs a RecoveryJob from a JobDialog that stays open after the job. The job's per-file outcomes
 * and progress become rows, the bar and the counts. Run installs two sinks that run on the worker
 * and touch widgets only through Post, then blocks in RunJob. job_ points at the job on Run's
 * stack only while RunJob runs, so JobEnded can read the summary from it. JobEnded switches the
 * dialog to its finished state: final counts, the notice, details opened on failure, and Finish in
 * place of Cancel.
 */
#include "app/RecoveryWindow.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QUrl>

#include "app/jobs/LanguageKeys.h"
#include "platform/Status.h"
#include "ui/LanguageText.h"

namespace pictorix::app {
namespace keys = language_keys;

namespace {

// The width used by ShowDetails for both heights.
constexpr int kWidth = 500;
// Height with the detail list hidden.
constexpr int kHeight = 240;
// Height with the detail list shown.
constexpr int kHeightWithDetails = 440;

// Texts come from the recovery window's language section.
QString WindowText(const char* key) { return ui::Text(keys::kRecoverProcessWnd, key); }

}  // namespace

RecoveryWindow::RecoveryWindow(std::vector<RecoveryItem> items, std::string destination, QWidget* parent) :
    JobDialog(parent), items_(std::move(items)), destination_(std::move(destination)) {
  ui_.setupUi(this);
  SetCancelQuestion(keys::kMsgRecoverAskCancel);
  // Keeps the summary on screen until the user presses Finish.
  KeepOpenAfterJob(true);
  connect(ui_.CancelBtn, &QPushButton::clicked, this, &JobDialog::AskCancel);
  connect(ui_.FinishBtn, &QPushButton::clicked, this, &JobDialog::Finish);
  connect(ui_.DetailBtn, &QPushButton::toggled, this, &RecoveryWindow::ShowDetails);
  connect(ui_.OpenBtn, &QPushButton::clicked, this,
          [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(destination_))); });
  setWindowTitle(WindowText(keys::kTitle));
  for (QPushButton* button : {ui_.CancelBtn, ui_.FinishBtn, ui_.OpenBtn, ui_.DetailBtn}) {
    button->setText(WindowText(button->objectName().toLatin1().constData()));
  }
  ui_.DetailList->setHeaderLabels({WindowText("DetailFile"), WindowText("DetailResult")});
  ui_.DetailList->header()->setStretchLastSection(true);
  ui_.DetailList->setColumnWidth(0, 300);
  ui_.DetailList->setTextElideMode(Qt::ElideMiddle);
  // The list takes the room while it shows; the spacer only while it is hidden.
  ui_.DialogLayout->setStretchFactor(ui_.DetailList, 1);
  // Finish stays hidden and disabled until JobEnded.
  ui_.FinishBtn->setVisible(false);
  ui_.FinishBtn->setEnabled(false);
  // Gives the starting 500x240 size with the list hidden.
  ShowDetails(false);
  // The total is known before the job starts: one per item.
  summary_.total = static_cast<int>(items_.size());
  ui_.current->setText(DestinationLine());
  ui_.notice->setVisible(false);
  ui_.percent->setText(QStringLiteral("%1 0%").arg(ui::Message(keys::kMsgRecoverPercent)));
  ui_.recovered->setText(CountsText(summary_));
}

// The message's four placeholders are filled in this order: done, total, succeeded, failed.
QString RecoveryWindow::CountsText(const RecoverySummary& summary) const {
  return ui::FillFormat(ui::Message(keys::kMsgRecoverCounts),
                        {QString::number(summary.done), QString::number(summary.total),
                         QString::number(summary.Succeeded()), QString::number(summary.failed)});
}

// Called both from DetailBtn's toggled signal and directly. A direct call with a new value
// re-enters once through toggled with the same value, and the check stops there.
void RecoveryWindow::ShowDetails(bool shown) {
  ui_.DetailList->setVisible(shown);
  if (ui_.DetailBtn->isChecked() != shown) ui_.DetailBtn->setChecked(shown);
  resize(kWidth, shown ? kHeightWithDetails : kHeight);
}

QString RecoveryWindow::DestinationLine() const {
  return QStringLiteral("%1 %2").arg(ui::Message(keys::kMsgRecoverDestination), QString::fromStdString(destination_));
}

// Gives at most two lines. The first counts files with unreadable sectors. The second explains a
// destination failure, where 0 means none and three known codes have their own messages. Any other
// code gets the generic message with its status text.
QString RecoveryWindow::NoticeText() const {
  QStringList lines;
  if (summary_.withUnreadable > 0) {
    lines << ui::FillFormat(ui::Message(keys::kMsgRecoverUnreadable),
                            {QString::number(summary_.withUnreadable), QString::number(summary_.unreadableSectors)});
  }
  const QString folder = QString::fromStdString(destination_);
  switch (summary_.destinationFailure) {
    case 0: break;
    case kErrorDiskFull: lines << ui::FillFormat(ui::Message(keys::kMsgRecoverDiskFull), {folder}); break;
    case kErrorWriteProtect: lines << ui::FillFormat(ui::Message(keys::kMsgRecoverReadOnly), {folder}); break;
    case kErrorPathNotFound: lines << ui::FillFormat(ui::Message(keys::kMsgRecoverFolderGone), {folder}); break;
    default:
      lines << ui::FillFormat(ui::Message(keys::kMsgRecoverCannotWrite),
                              {folder, QString::fromStdString(StatusText(summary_.destinationFailure))});
  }
  return lines.join(u'\n');
}

RecoverySummary RecoveryWindow::Run() {
  // Both sinks run on the worker thread.
  const auto onOutcome = [this](const RecoveryOutcome& outcome, const RecoverySummary& running) {
    // Integer percent: 3 of 8 done gives 300 / 8 = 37. An empty job counts as 100.
    const int percent = running.total > 0 ? running.done * 100 / running.total : 100;
    const QString path = QString::fromStdString(outcome.destination);
    // Below the folder shown above the list, the path from there is enough.
    const QString root = QString::fromStdString(destination_) + u'/';
    const QString shown = path.startsWith(root) ? path.mid(root.size()) : path;
    // Whatever the job says about the file is shown as it stands.
    const QString text = QString::fromStdString(outcome.text);
    const QString counts = CountsText(running);
    // Everything is computed on the worker and captured by value, so the posted lambda never reads
    // `outcome` or `running` after the sink returns.
    Post([this, percent, path, shown, text, counts] {
      // The row is created with DetailList as its parent, which owns it.
      auto* row = new QTreeWidgetItem(ui_.DetailList, {shown, text});
      row->setToolTip(0, path);
      row->setToolTip(1, text);
      ui_.progress->setValue(percent);
      ui_.percent->setText(QStringLiteral("%1 %2%").arg(ui::Message(keys::kMsgRecoverPercent)).arg(percent));
      ui_.recovered->setText(counts);
    });
  };
  Control().SetProgressSink([this](const JobProgress& progress) {
    // shownPath_ and shownPercent_ are read and written only in this sink.
    if (progress.item == shownPath_ && progress.percent == shownPercent_) return;
    shownPath_ = progress.item;
    shownPercent_ = progress.percent;
    const QString current = QString::fromStdString(progress.item);
    const int percent = progress.percent;
    Post([this, current, percent] {
      ui_.current->setText(current);
      ui_.progress->setValue(percent);
      ui_.percent->setText(QStringLiteral("%1 %2%").arg(ui::Message(keys::kMsgRecoverPercent)).arg(percent));
    });
  });
  // The job lives on Run's stack, and job_ is cleared again before it goes out of scope.
  RecoveryJob job(destination_, items_, onOutcome);
  job_ = &job;
  RunJob(job);
  job_ = nullptr;
  // Taken again after RunJob, so the result does not depend on JobEnded having seen the job.
  summary_ = job.Summary();
  return summary_;
}

void RecoveryWindow::JobEnded(int) {
  // The worker has ended: the job's summary is complete.
  if (job_ != nullptr) summary_ = job_->Summary();
  ui_.current->setText(DestinationLine());
  ui_.recovered->setText(CountsText(summary_));
  const QString notice = NoticeText();
  ui_.notice->setText(notice);
  ui_.notice->setVisible(!notice.isEmpty());
  // A cancelled job keeps its last percent instead of jumping to 100.
  if (!summary_.cancelled) {
    ui_.progress->setValue(100);
    ui_.percent->setText(QStringLiteral("%1 100%").arg(ui::Message(keys::kMsgRecoverPercent)));
  }
  // Failures are worth reading at once.
  if (summary_.failed > 0) ShowDetails(true);
  // Cancel gives way to Finish, which becomes the default button and takes focus so that Enter
  // closes the window.
  ui_.CancelBtn->setVisible(false);
  ui_.FinishBtn->setVisible(true);
  ui_.FinishBtn->setEnabled(true);
  ui_.FinishBtn->setDefault(true);
  ui_.FinishBtn->setFocus();
}

}  // namespace pictorix::app
