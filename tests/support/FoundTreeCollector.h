#pragma once
// Everything an engine found, by path, for tests that compare a scan with
// what the image holds.
#include <map>
#include <string>

#include "engine/IFileRecoveryParse.h"

namespace pictorix::test {

// Every record below the root by its path ("folder/sub/name"), walked as the
// programs walk it; where two records share a path the first one listed is
// kept. Every folder must list without a failure.
std::map<std::string, FoundFileRecord> CollectTree(IFileRecoveryParse& engine);

}  // namespace pictorix::test
