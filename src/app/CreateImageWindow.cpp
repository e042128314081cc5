/*
 * Shows the progress of an image copy. The constructor sets the texts and a zero report; Run makes
 * an ImageJob and hands it to JobDialog's worker thread. The job's callback runs on that thread,
 * filters its reports through shown_ and posts those it keeps to the window's thread, where Show
 * fills the labels and the bar.
 */
#include "app/CreateImageWindow.h"

#include "app/jobs/LanguageKeys.h"
#include "disk/VolumeList.h"
#include "ui/LanguageText.h"

namespace pictorix::app {
namespace keys = language_keys;
using ui::Message;

CreateImageWindow::CreateImageWindow(ImageSource source, std::string imagePath, QWidget* parent) :
    JobDialog(parent), source_(std::move(source)), imagePath_(std::move(imagePath)) {
  ui_.setupUi(this);
  SetCancelQuestion(keys::kMsgImageAskCancel);
  connect(ui_.cancelbtn, &QPushButton::clicked, this, &JobDialog::AskCancel);
  setWindowTitle(ui::Text(keys::kCreateImageWnd, "title"));
  ui_.cancelbtn->setText(ui::Text(keys::kCreateImageWnd, "cancelbtn"));
  ui_.stage->setText(QStringLiteral("%1 %2").arg(Message(keys::kMsgImageStage), QString::fromStdString(imagePath_)));
  // Zero percent, zero done of sectorCount, and -1 seconds, which Show renders as the unknown-time
  // text.
  Show(ImageProgress{0, 0, source_.sectorCount, -1});
}

ImageJobOutcome CreateImageWindow::Run() {
  // On the worker thread: one update per percent or change of the estimate, not per chunk.
  ImageJob job(source_, imagePath_, [this](const ImageProgress& progress) {
    // shown_ starts at percent -1 and seconds -2, values no report carries, so the first report
    // always passes.
    if (progress.percent == shown_.percent && progress.secondsLeft == shown_.secondsLeft) return;
    shown_ = progress;
    // progress is captured by value because the queued lambda runs later, on the window's thread.
    Post([this, progress] { Show(progress); });
  });
  // RunJob returns only once the job has ended and the modal loop has closed, so Outcome reads a
  // finished job.
  RunJob(job);
  return job.Outcome();
}

void CreateImageWindow::Show(const ImageProgress& progress) {
  ui_.percent->setText(QStringLiteral("%1 %2%").arg(Message(keys::kMsgImagePercent)).arg(progress.percent));
  ui_.progress->setValue(progress.percent);
  // A negative estimate means none yet, which shows the unknown-time text.
  ui_.time->setText(progress.secondsLeft < 0
                        ? Message(keys::kMsgImageTimeUnknown)
                        : QStringLiteral("%1 %2").arg(Message(keys::kMsgImageTimeLeft),
                                                      QString::fromStdString(FormatDuration(progress.secondsLeft))));
  ui_.sectors->setText(QStringLiteral("%1 %2 / %3")
                           .arg(Message(keys::kMsgImageSectors))
                           .arg(progress.doneSectors)
                           .arg(progress.totalSectors));
}

}  // namespace pictorix::app
