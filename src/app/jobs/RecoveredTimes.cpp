#include "app/jobs/RecoveredTimes.h"

#include "app/jobs/SafeNames.h"
#include "engine/RecordTimes.h"
#include "platform/FileSystem.h"

namespace pictorix {

void SetRecoveredTimes(const FoundFileRecord& record, const std::string& destination) {
  ApplyRecordTimes(record, destination);  // a file without times keeps the time it was written
}

void SetRecoveredFolderTimes(const std::string& destinationRoot, const std::vector<FoundTreeItem>& folders) {
  for (const FoundTreeItem& item : folders) {
    if (item.record.isDirectory == 0) continue;
    std::vector<std::string> path = item.folders;
    path.push_back(RecordName(item.record));
    // The folder the files below it were written into.
    const std::string folder = ChooseRecoveryPath(destinationRoot, path, "-").folder;
    if (IsDirectory(folder)) ApplyRecordTimes(item.record, folder);
  }
}

}  // namespace pictorix
