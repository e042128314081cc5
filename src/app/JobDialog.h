#pragma once
// A modal window whose job runs on a worker thread: the window never waits
// on a disk. The job checks in through the window's JobControl (once per
// progress report), which holds it back while the user is asked whether to
// cancel; a "yes" makes the next CheckIn answer true and the job stops at
// its next report, keeping what it did so far. The window closes itself
// when the job ends.
#include <QDialog>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "app/jobs/Job.h"

namespace pictorix::app {

class JobDialog : public QDialog {
  Q_OBJECT

 public:
  explicit JobDialog(QWidget* parent);
  ~JobDialog() override;

  // True once the user confirmed a cancel.
  bool CancelRequested() const { return control_.CancelRequested(); }
  // What the window's job is started with: its cancel, its check-ins and
  // its progress reports.
  JobControl& Control() { return control_; }

  // Asks the cancel question as the cancel button and closing the window do.
  void AskCancel();
  // Closes a window kept open after its job (KeepOpenAfterJob).
  void Finish();

 protected:
  // Shows the window modally, runs `work` on the worker thread and returns
  // its result once it has ended. Once only.
  int RunModal(std::function<int()> work);
  // RunModal for a job: its end (JobEnd) as the result.
  JobEnd RunJob(Job& job);
  // Worker side, at every progress report: waits while the cancel question
  // is open; true when the job is to stop.
  bool CheckIn();
  // Worker side: runs `update` on the window's thread later.
  void Post(std::function<void()> update);
  // Worker side: runs `question` on the window's thread and waits for its answer.
  bool AskOnWindow(const std::function<bool()>& question);
  // The "Messages" key of the cancel question.
  void SetCancelQuestion(const char* key) { cancelQuestionKey_ = key; }
  // Called on the window's thread once the job has ended, before the window closes.
  virtual void JobEnded(int /*result*/) {}
  // Keeps the window open after the job (a summary to read); close with Finish().
  void KeepOpenAfterJob(bool keep) { keepOpen_ = keep; }
  bool JobRunning() const { return running_.load(); }

  void reject() override;

 private:
  std::thread worker_;
  std::mutex section_;  // held by the window while the cancel question is open
  JobControl control_;
  std::atomic<bool> running_{false};
  const char* cancelQuestionKey_ = nullptr;
  bool keepOpen_ = false;
  int result_ = 0;
};

}  // namespace pictorix::app
