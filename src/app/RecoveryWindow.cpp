#include "app/RecoveryWindow.h"

#include <QFileInfo>

#include "app/jobs/LanguageKeys.h"
#include "ui/LanguageText.h"

namespace pictorix::app {
namespace keys = language_keys;

RecoveryWindow::RecoveryWindow(std::vector<RecoveryItem> items, std::string destination, QWidget* parent) :
    JobDialog(parent), items_(std::move(items)), destination_(std::move(destination)) {
  ui_.setupUi(this);
  SetCancelQuestion(keys::kMsgRecoverAskCancel);
  KeepOpenAfterJob(true);
  connect(ui_.CancelBtn, &QPushButton::clicked, this, &JobDialog::AskCancel);
  connect(ui_.FinishBtn, &QPushButton::clicked, this, &JobDialog::Finish);
  setWindowTitle(ui::Text(keys::kRecoverProcessWnd, "title"));
  ui_.CancelBtn->setText(ui::Text(keys::kRecoverProcessWnd, "CancelBtn"));
  ui_.FinishBtn->setText(ui::Text(keys::kRecoverProcessWnd, "FinishBtn"));
  ui_.FinishBtn->setEnabled(false);
  summary_.total = static_cast<int>(items_.size());
  ui_.counts->setText(CountsText(summary_));
}

QString RecoveryWindow::CountsText(const RecoverySummary& summary) const {
  return ui::FillFormat(ui::Message(keys::kMsgRecoverCounts),
                        {QString::number(summary.done), QString::number(summary.total),
                         QString::number(summary.Succeeded()), QString::number(summary.failed)});
}

RecoverySummary RecoveryWindow::Run() {
  RunModal([this] { return Work(); });
  return summary_;
}

int RecoveryWindow::Work() {
  RecoveryJob job(destination_, CancelFlag());
  const auto onOutcome = [this](const RecoveryOutcome& outcome, const RecoverySummary& running) {
    CheckIn();
    const int percent = running.total > 0 ? running.done * 100 / running.total : 100;
    const QString name = QFileInfo(QString::fromStdString(outcome.destination)).fileName();
    const QString counts = CountsText(running);
    Post([this, percent, name, counts] {
      ui_.stage->setText(name);
      ui_.progress->setValue(percent);
      ui_.percent->setText(QStringLiteral("%1 %2%").arg(ui::Message(keys::kMsgRecoverPercent)).arg(percent));
      ui_.counts->setText(counts);
    });
  };
  const RecoverySummary summary = job.Run(items_, onOutcome);
  Post([this, summary] { summary_ = summary; });
  return 1;
}

void RecoveryWindow::JobEnded(int) {
  ui_.stage->setText(QString::fromStdString(destination_));
  ui_.counts->setText(CountsText(summary_));
  ui_.progress->setValue(100);
  ui_.CancelBtn->setEnabled(false);
  ui_.FinishBtn->setEnabled(true);
  ui_.FinishBtn->setDefault(true);
}

}  // namespace pictorix::app
