#pragma once
// Listing the found files of chosen extensions ("*.jpg|*.png") that the
// engines of a scan hold (SearchByExtensions), engine after engine, with
// the percent of the engine being asked; a cancel keeps what was listed.
#include <string>
#include <vector>

#include <functional>

#include "app/jobs/FoundItem.h"
#include "app/jobs/Job.h"

namespace pictorix {

class SearchJob : public Job {
 public:
  // Engines that are null are passed over.
  SearchJob(std::vector<IFileRecoveryParse*> engines, std::string pattern) :
      engines_(std::move(engines)), pattern_(std::move(pattern)) {}

  // Called as the listing of engines_[index] starts.
  void SetEngineStarted(std::function<void(size_t index)> started) { engineStarted_ = std::move(started); }
  // kFinished, or kCancelled with what was listed so far.
  JobEnd Run(JobControl& control) override;
  std::vector<FoundItem>& Found() { return found_; }

 private:
  static int OnProgress(void* context, int percent, int reserved);

  std::vector<IFileRecoveryParse*> engines_;
  std::string pattern_;
  std::vector<FoundItem> found_;
  std::function<void(size_t)> engineStarted_;
  JobControl* control_ = nullptr;
};

}  // namespace pictorix
