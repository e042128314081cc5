#include "deepscan/EngineFactory.h"

#include <vector>

#include "deepscan/CPartitionedDiskRecovery.h"
#include "deepscan/CProfessionalRecovery.h"
#include "disk/DiskLayout.h"
#include "disk/SalvageScope.h"
#include "disk/SectorSource.h"
#include "exfat/CFastExfatRecovery.h"
#include "ext/CFastExtRecovery.h"
#include "fat/CFastFatRecovery.h"
#include "ntfs/CFastNtfsRecovery.h"
#include "platform/DriveMap.h"
#include "platform/MountedVolumes.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// Reads the first 16 KiB at `startSector` (in the source's own sectors).
int ReadProbe(SectorSource& source, uint64_t startSector, std::vector<uint8_t>& bytes) {
  const uint32_t sectorSize = source.NativeSectorSize();
  const uint32_t count = static_cast<uint32_t>((kVolumeProbeBytes + sectorSize - 1) / sectorSize);
  bytes.assign(size_t{count} * sectorSize, 0);
  uint32_t read = 0;
  // A bad first sector must not keep a failing medium from being scanned:
  // it reads as zeros here, and the volume is then classified without it.
  SalvageScope salvage;
  const int status = source.ReadSectors(bytes.data(), count, startSector, sectorSize, read);
  if (status != kSuccess) return status == kErrorInvalidParameter ? kErrorHandleEof : status;
  return read == count ? kSuccess : kErrorHandleEof;
}

std::unique_ptr<IFileRecoveryParse> QuickEngineFor(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::kFat: return std::make_unique<CFastFatRecovery>();
    case VolumeKind::kNtfs: return std::make_unique<CFastNtfsRecovery>();
    case VolumeKind::kExt: return std::make_unique<CFastExtRecovery>();
    case VolumeKind::kExfat: return std::make_unique<CFastExfatRecovery>();
    case VolumeKind::kNone: break;
  }
  return nullptr;
}

// A whole disk or disk image with a partition table and no file system at
// its start: scanned partition by partition. None otherwise, or when no
// partition can be scanned (a quick scan of partitions it cannot read).
std::unique_ptr<IFileRecoveryParse> PartitionedEngineFor(int driveNumber, bool deep) {
  // Read as the areas will be: through the drive, in its own sector size.
  const std::string path = DrivePathFromNumber(driveNumber);
  SectorSource drive;
  DiskLayout layout;
  if (path.empty() || drive.OpenPhysicalDrive(driveNumber) != kSuccess || !ReadDiskLayout(path, drive, layout)) {
    return nullptr;
  }
  auto engine = std::make_unique<CPartitionedDiskRecovery>(deep);
  if (engine->OpenLayout(driveNumber, layout) != kSuccess) return nullptr;
  return engine;
}

// tables: a whole disk with a partition table gets the partitioned engine.
EngineCreation CreateForPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter,
                                  bool deep, bool tables) {
  EngineCreation result;
  SectorSource drive;
  result.status = drive.OpenPhysicalDrive(driveNumber);
  if (result.status != kSuccess) return result;
  FlushMountedVolume(driveNumber, partitionStart);
  std::vector<uint8_t> probe;
  result.status = ReadProbe(drive, partitionStart, probe);
  if (result.status != kSuccess) return result;
  result.kind = ClassifyVolume(probe.data(), probe.size());
  // The whole of a disk (from sector 0 to its end) may hold a partition table.
  const bool wholeDisk = partitionStart == 0 && (sectorCount == 0 || sectorCount >= drive.TotalSectors());
  if (tables && result.kind == VolumeKind::kNone && wholeDisk) {
    result.engine = PartitionedEngineFor(driveNumber, deep);
    if (result.engine) return result;
  }
  drive.Close();
  result.engine = deep ? std::make_unique<CProfessionalRecovery>() : QuickEngineFor(result.kind);
  if (result.engine) result.engine->OpenPartition(driveNumber, partitionStart, sectorCount, driveLetter);
  return result;
}

EngineCreation CreateForImage(const std::string& imagePath, char16_t driveLetter, bool deep, bool tables) {
  EngineCreation result;
  SectorSource image;
  result.status = image.OpenImageFile(imagePath);
  if (result.status != kSuccess) return result;
  std::vector<uint8_t> probe;
  result.status = ReadProbe(image, 0, probe);
  if (result.status != kSuccess) return result;
  result.kind = ClassifyVolume(probe.data(), probe.size());
  if (tables && result.kind == VolumeKind::kNone) {
    // An image of a whole disk: its areas are opened as partitions of the
    // image (or of the disk, when the path names a listed disk).
    const int listed = DriveNumberFromPath(imagePath);
    const int drive = listed >= 0 ? listed : RegisterImageDrive(imagePath);
    result.engine = PartitionedEngineFor(drive, deep);
    if (result.engine) return result;
  }
  image.Close();
  result.engine = deep ? std::make_unique<CProfessionalRecovery>() : QuickEngineFor(result.kind);
  if (result.engine) result.engine->OpenImage(imagePath, driveLetter);
  return result;
}

}  // namespace

EngineCreation EngineFactory::CreateEngineForPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                                                       char16_t driveLetter, bool deep) {
  return CreateForPartition(driveNumber, partitionStart, sectorCount, driveLetter, deep, true);
}

EngineCreation EngineFactory::CreateEngineForImage(const std::string& imagePath, char16_t driveLetter, bool deep) {
  return CreateForImage(imagePath, driveLetter, deep, true);
}

EngineCreation EngineFactory::CreateVolumeEngineForPartition(int driveNumber, uint64_t partitionStart,
                                                             uint64_t sectorCount, char16_t driveLetter) {
  return CreateForPartition(driveNumber, partitionStart, sectorCount, driveLetter, false, false);
}

EngineCreation EngineFactory::CreateVolumeEngineForImage(const std::string& imagePath, char16_t driveLetter) {
  return CreateForImage(imagePath, driveLetter, false, false);
}

}  // namespace pictorix
