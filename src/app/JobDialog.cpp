/*
 * Runs one job per window on a worker thread while the window's modal loop keeps the interface
 * alive. RunModal starts the thread from a zero-delay timer, runs the work, clears running_ and
 * queues the result back, so JobEnded and done run on the window's thread. AskCancel holds
 * section_ while its question is open; the gate given to control_ locks and releases section_, so
 * the worker waits there until the answer. The destructor cancels and joins a worker still
 * running.
 */
#include "app/JobDialog.h"

#include <QMetaObject>
#include <QTimer>
#include <optional>

#include "disk/BadSectorMemory.h"
#include "ui/LanguageText.h"
#include "ui/MessageBox.h"

namespace pictorix::app {

JobDialog::JobDialog(QWidget* parent) : QDialog(parent) {
  setModal(true);
  // The job waits here while the cancel question is open.
  control_.SetGate([this] { std::lock_guard<std::mutex> lock(section_); });
}

JobDialog::~JobDialog() {
  if (worker_.joinable()) {
    // The cancel comes before the join so a running job can stop at its next check-in instead of
    // running to its end.
    control_.Cancel();
    worker_.join();
  }
}

int JobDialog::RunModal(std::function<int()> work) {
  running_ = true;
  // The timer lets the thread start once exec() below is processing events.
  QTimer::singleShot(0, this, [this, work = std::move(work)]() mutable {
    worker_ = std::thread([this, work = std::move(work)] {
      // Within this job a sector found unreadable is not read again.
      std::optional<BadSectorMemory> badSectors(std::in_place);
      const int result = work();
      badSectors.reset();
      // Cleared before the result is queued, so a cancel click from then on asks nothing.
      running_ = false;
      QMetaObject::invokeMethod(
          this,
          [this, result] {
            result_ = result;
            JobEnded(result);
            if (!keepOpen_) done(result);
          },
          Qt::QueuedConnection);
    });
  });
  exec();
  // exec() returns once done() ran, which the worker queued as its last step.
  if (worker_.joinable()) worker_.join();
  return result_;
}

JobEnd JobDialog::RunJob(Job& job) {
  return static_cast<JobEnd>(RunModal([this, &job] { return static_cast<int>(job.Run(control_)); }));
}

bool JobDialog::CheckIn() { return control_.CheckIn(); }

void JobDialog::Post(std::function<void()> update) {
  QMetaObject::invokeMethod(this, std::move(update), Qt::QueuedConnection);
}

bool JobDialog::AskOnWindow(const std::function<bool()>& question) {
  bool answer = false;
  // The worker blocks until the window thread has run the question; calling this from the window
  // thread would deadlock.
  QMetaObject::invokeMethod(this, [&] { answer = question(); }, Qt::BlockingQueuedConnection);
  return answer;
}

void JobDialog::AskCancel() {
  if (!running_ || control_.CancelRequested() || cancelQuestionKey_ == nullptr) return;
  // Holding the section keeps the job at its next report until the answer.
  std::unique_lock<std::mutex> lock(section_);
  // The message box runs its own event loop while the lock is held, which is what keeps the job
  // waiting.
  const int answer = ui::ShowMessage(this, ui::MessageKind::kQuestion, ui::Message(cancelQuestionKey_));
  if (answer == ui::kAnswerYes) control_.Cancel();
}

void JobDialog::Finish() {
  if (!running_) done(result_);
}

// Escape and the close button lead to the cancel question while the job runs.
void JobDialog::reject() {
  if (running_) {
    AskCancel();
  } else {
    done(result_);
  }
}

}  // namespace pictorix::app
