#pragma once
// The part of the contract every engine that reports progress shares: it
// keeps what SetCallbacks was given, for its scan and its file writing.
#include "engine/IFileRecoveryParse.h"

namespace pictorix {

class EngineWithCallbacks : public IFileRecoveryParse {
 public:
  // Keeps the callbacks, their context and the share; always 0. Engines
  // that hand the callbacks on to others override this and call it first.
  int SetCallbacks(ScanProgressCallback scanCallback, ExtractProgressCallback extractCallback, void* context,
                   int share) override;

 protected:
  ScanProgressCallback scanCallback_ = nullptr;
  ExtractProgressCallback extractCallback_ = nullptr;
  void* callbackContext_ = nullptr;
  int share_ = 100;  // the scan's part of the progress bar, handed back in each report
};

}  // namespace pictorix
