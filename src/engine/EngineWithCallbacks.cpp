/*
 * Stores the scan and extraction callbacks, their context and the progress share for the engine's
 * later reports, without calling or checking them.
 */
#include "engine/EngineWithCallbacks.h"

#include "platform/Status.h"

namespace pictorix {

int EngineWithCallbacks::SetCallbacks(ScanProgressCallback scanCallback, ExtractProgressCallback extractCallback,
                                      void* context, int share) {
  scanCallback_ = scanCallback;
  extractCallback_ = extractCallback;
  callbackContext_ = context;
  share_ = share;
  return kSuccess;
}

}  // namespace pictorix
