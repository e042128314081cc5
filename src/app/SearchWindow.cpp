#include "app/SearchWindow.h"

#include "app/JobTexts.h"
#include "app/jobs/LanguageKeys.h"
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

int SearchWindow::Run() { return RunModal([this] { return Work(); }); }

int SearchWindow::OnProgress(void* context, int percent, int) {
  auto* window = static_cast<SearchWindow*>(context);
  if (window->CheckIn()) return kUserCancel;
  if (percent != window->lastPercent_) {
    window->lastPercent_ = percent;
    window->Post([window, percent] {
      window->ui_.progress->setValue(percent);
      window->ui_.percent->setText(QStringLiteral("%1 %2%").arg(ui::Message(keys::kMsgListPercent)).arg(percent));
    });
  }
  return 0;
}

int SearchWindow::Work() {
  for (ScanTarget& target : targets_) {
    if (!target.engine) continue;
    const QString line = ListStageLine(target);
    Post([this, line] { ui_.stage->setText(line); });
    RecordList records;
    target.engine->SetSearchCallback(OnProgress, this);
    const int status = target.engine->SearchByExtensions(pattern_, records);
    target.engine->SetSearchCallback(nullptr, nullptr);
    found_.reserve(found_.size() + records.size());
    for (const FoundFileRecord& record : records) found_.push_back(ui::FoundEntry{record, target.engine.get()});
    if (status == kUserCancel || CancelRequested()) return 2;
  }
  return 1;
}

}  // namespace pictorix::app
