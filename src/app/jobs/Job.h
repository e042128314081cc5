#pragma once
// The one shape of every long job of the programs (a scan, a listing of
// found files, a recovery, an image copy), whichever front end runs it:
//   start:    build the job with what it works on, then job.Run(control)
//             on the thread that is to do the work;
//   progress: the job calls control.Report with its percent and one line;
//   cancel:   the front end calls control.Cancel() (from any thread or a
//             signal handler); the job stops at its next CheckIn and keeps
//             what it did so far;
//   finish:   Run returns how the job ended; what it produced (counts,
//             outcomes, found files) is read from the job afterwards.
#include <atomic>
#include <functional>
#include <string>

namespace pictorix {

struct JobProgress {
  int percent = 0;   // of the whole job, 0 to 100
  std::string line;  // one line in English, as a progress line prints it
  std::string item;  // what is being worked on now ("" when nothing in particular)
};

enum class JobEnd { kFinished = 1, kCancelled = 2, kFailed = 3 };

class JobControl {
 public:
  using ProgressSink = std::function<void(const JobProgress&)>;
  // Passed by the job at every CheckIn before the cancel flag is read: a
  // window holds the job here while it asks whether to cancel.
  using Gate = std::function<void()>;

  JobControl() : flag_(&ownFlag_) {}
  // A control whose cancel flag lives elsewhere (a signal handler's flag).
  explicit JobControl(std::atomic<bool>& flag) : flag_(&flag) {}
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  // Front end side.
  void SetProgressSink(ProgressSink sink) { sink_ = std::move(sink); }
  void SetGate(Gate gate) { gate_ = std::move(gate); }
  void Cancel() { flag_->store(true); }

  // Job side: true when the job is to stop now.
  bool CheckIn() const;
  void Report(const JobProgress& progress) const;
  bool CancelRequested() const { return flag_->load(); }
  // For the layers below the jobs that poll a flag of their own.
  const std::atomic<bool>* Flag() const { return flag_; }

 private:
  std::atomic<bool> ownFlag_{false};
  std::atomic<bool>* flag_;
  ProgressSink sink_;
  Gate gate_;
};

class Job {
 public:
  virtual ~Job() = default;
  // Runs the job on the calling thread to its end.
  virtual JobEnd Run(JobControl& control) = 0;
};

}  // namespace pictorix
