#pragma once
// Refusing to recover onto a scanned medium: a destination folder whose
// writes would land on a scanned target (the same disk stretch, a file
// system on it, or a file system kept in the scanned image and mounted
// through a loop device or FUSE) can overwrite the very files being
// recovered. The front ends ask this before a recovery and refuse, or ask
// the user (MSG0805), when it holds.
#include <string>
#include <vector>

#include "app/jobs/ScanJob.h"

namespace pictorix {

// Whether writing into `destination` can change what a scan of `target` reads.
bool DestinationOnScannedMedium(const std::string& destination, const ScanTarget& target);

// The name of a target as a user knows it: the image or device path, or the
// disk with the partition's first sector.
std::string ScanTargetName(const ScanTarget& target);

}  // namespace pictorix
