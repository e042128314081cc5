#pragma once
// Whether a target being read is still the one that was opened: still found
// at its path with the size it had (a card pulled out, a disk gone from the
// bus, an image file cut short), and for a loop device, its backing file
// still reachable.
#include <cstdint>
#include <string>

#include "platform/PlatformFile.h"

namespace pictorix {

// kSuccess, or kErrorDeviceNotConnected when the target vanished or its size changed.
int CheckTargetPresent(const PlatformFile& file, const std::string& path, uint64_t openedBytes);

// True for the statuses a read returns when the device itself went away
// (ENODEV, ENXIO, ENOTCONN, ENOMEDIUM), as opposed to a sector that cannot be read.
bool IsDeviceGoneStatus(int status);

}  // namespace pictorix
