#pragma once
// Where a recovered file goes: below the destination folder the user chose,
// in its found folders, under its found name, each component made safe
// (SafePathComponent) so that no name on a disk can lead outside the
// destination, and numbered "name(1).ext", "name(2).ext" ... when taken.
#include <string>
#include <vector>

namespace pictorix {

struct RecoveryPath {
  std::string folder;  // destination folder of the file (not created here)
  std::string path;    // full path of the file, not existing yet when chosen
  bool renamed = false;  // a component had to be changed to be safe
};

RecoveryPath ChooseRecoveryPath(const std::string& destinationRoot, const std::vector<std::string>& folders,
                                const std::string& name);

}  // namespace pictorix
