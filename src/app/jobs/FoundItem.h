#pragma once
// A found record with the engine that found it (and can read it back):
// what a listing gives, a selection holds and a recovery writes.
#include "engine/IFileRecoveryParse.h"

namespace pictorix {

struct FoundItem {
  FoundFileRecord record;
  IFileRecoveryParse* engine = nullptr;
};

}  // namespace pictorix
