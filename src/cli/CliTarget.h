#pragma once
// Opening the target named on the command line (an image file or a block
// device holding a FAT or NTFS volume) and running the quick scan with a progress
// line; failures become one line of text for the user.
#include <memory>
#include <string>

#include "engine/IFileRecoveryParse.h"
#include "fat/FatVolumeLayout.h"

namespace pictorix::cli {

struct ScannedTarget {
  std::unique_ptr<IFileRecoveryParse> engine;
  std::string description;  // "FAT32 volume", "NTFS volume"

  std::string error;  // empty on success
};

// `showProgress`: write "Scanning ...: n%" to standard error as the scan goes.
ScannedTarget OpenAndScan(const std::string& target, bool showProgress);

const char* FatTypeName(FatType type);

}  // namespace pictorix::cli
