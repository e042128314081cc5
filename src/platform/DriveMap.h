#pragma once
// Drive numbers: the n-th whole-disk block device in a stable order, the
// stand-in for the numbered physical drives other systems have.
#include <string>
#include <vector>

namespace pictorix {

// Kernel names of whole disks ("sda", "nvme0n1", "mmcblk0", "loop3", ...)
// in drive-number order: sd, nvme, mmcblk, vd, hd, xvd, then loop devices
// that have a backing file; each family in natural name order. RAM disks,
// zram and unattached loop devices are left out.
std::vector<std::string> ListWholeDisks();

// "/dev/<name>" of drive `number` (or the file of a registered image
// drive), or "" when there is no such drive.
std::string DrivePathFromNumber(int number);

// The drive number of a whole-disk device path ("/dev/sdb" or "sdb") or of a
// registered image file, or -1.
int DriveNumberFromPath(const std::string& path);

// Image files can stand in for a drive, so that a partition inside a disk
// image is opened exactly like a partition of a disk. Numbers start at
// kFirstImageDrive; registering the same path again gives the same number.
inline constexpr int kFirstImageDrive = 1000;
int RegisterImageDrive(const std::string& path);

// Orders kernel disk names as ListWholeDisks does; exposed for testing.
bool DiskNameLess(const std::string& a, const std::string& b);

}  // namespace pictorix
