/*
 * Builds a recovered item's destination: each found folder is made safe and joined below the root,
 * then FreeChildPath picks an unused path for the safe name; renamed records whether any component
 * changed.
 */
#include "app/jobs/SafeNames.h"

#include "engine/RecoveryPaths.h"
#include "platform/FileSystem.h"

namespace pictorix {

RecoveryPath ChooseRecoveryPath(const std::string& destinationRoot, const std::vector<std::string>& folders,
                                const std::string& name) {
  RecoveryPath result;
  result.folder = destinationRoot;
  for (const std::string& folder : folders) {
    const std::string safe = SafePathComponent(folder);
    // Once one component has changed, renamed stays true for the rest.
    result.renamed = result.renamed || safe != folder;
    result.folder = JoinPath(result.folder, safe);
  }
  const std::string safeName = SafePathComponent(name);
  result.renamed = result.renamed || safeName != name;
  result.path = FreeChildPath(result.folder, safeName);
  return result;
}

}  // namespace pictorix
