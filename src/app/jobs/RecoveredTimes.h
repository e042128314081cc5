#pragma once
// Recovered files and folders take the times their records give (the
// modification and access times of the original), so that photos sort by
// the date they were taken, not by the day they were recovered.
#include <string>
#include <vector>

#include "engine/FoundTree.h"
#include "engine/FoundFileRecord.h"

namespace pictorix {

// After a record was written whole to `destination`: its times. A folder
// record's contents are all written by then.
void SetRecoveredTimes(const FoundFileRecord& record, const std::string& destination);

// After files were recovered into their found folders below
// `destinationRoot` (ChooseRecoveryPath): each of these found folders that
// was created there takes its record's times.
void SetRecoveredFolderTimes(const std::string& destinationRoot, const std::vector<FoundTreeItem>& folders);

}  // namespace pictorix
