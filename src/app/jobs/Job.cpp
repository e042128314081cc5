/*
 * The job-side halves of JobControl: wait at the gate, then read the cancel flag.
 */
#include "app/jobs/Job.h"

namespace pictorix {

bool JobControl::CheckIn() const {
  if (gate_) gate_();
  return flag_->load();
}

void JobControl::Report(const JobProgress& progress) const {
  if (sink_) sink_(progress);
}

}  // namespace pictorix
