#pragma once
// Mounted file systems and the block devices under them.
#include <cstdint>
#include <string>

namespace pictorix {

// Mount point of the file system on block device `deviceId` (st_rdev), or ""
// when it is not mounted.
std::string MountPointOfDevice(uint64_t deviceId);

// What the file system with device number `deviceId` (st_dev) was mounted
// from, as the mount table says ("/dev/loop0", "/srv/card.img" for a FUSE
// mount of an image file); "" when it is not in the table.
std::string MountSourceOfDevice(uint64_t deviceId);

// Kernel name of the partition of drive `driveNumber` that starts at
// `startSector` (in the drive's logical sectors), or the disk itself for
// sector 0 when no partition starts there; "" when none.
std::string PartitionDeviceName(int driveNumber, uint64_t startSector);

// Free bytes of the mounted volume at (drive, start sector); 0 when the
// volume is not mounted or cannot be found.
uint64_t FreeBytesOfVolume(int driveNumber, uint64_t startSector);

// Writes out what the OS still caches for the volume at (drive, start
// sector) when it is mounted; nothing otherwise.
void FlushMountedVolume(int driveNumber, uint64_t startSector);

}  // namespace pictorix
