#pragma once
// What a scanned medium is, as opposed to where it was found: its size, a
// fingerprint of its first 64 KiB, the serial of the file system on it and
// the serial of the device that holds it. Another card in the same reader,
// or another image under the same name, gives another identity, so its scan
// is never taken for the first one's; the first card gives its identity
// back when it returns.
#include <cstdint>
#include <string>

namespace pictorix {

struct MediumIdentity {
  bool known = false;        // false: the medium could not be read
  uint64_t size = 0;         // bytes
  uint64_t headHash = 0;     // ContentHash of the first 64 KiB (or all of a smaller medium)
  std::string fileSystemSerial;  // FAT/exFAT volume ID or NTFS serial, hex; "" when none
  std::string deviceSerial;      // the disk's serial where the system gives one
};

inline constexpr size_t kMediumHeadBytes = 65536;

// The identity of what `path` (an image file or a block device) holds from
// byte `offset` for `length` bytes (0: to its end).
MediumIdentity IdentifyMedium(const std::string& path, uint64_t offset, uint64_t length);
// The same for a partition of a numbered drive (sectors in the drive's own size).
MediumIdentity IdentifyPartition(int driveNumber, uint64_t startSector, uint64_t sectorCount);

// The identity from the first bytes of a medium and its size (for callers
// that have read them already, and for tests).
MediumIdentity IdentityFromHead(const uint8_t* head, size_t bytes, uint64_t size);
// The volume serial in a boot sector, as hex; "" when the sector is neither
// FAT, exFAT nor NTFS.
std::string FileSystemSerialOf(const uint8_t* bootSector, size_t bytes);

// (ParseMediumIdentity accepts the text of an unknown medium: known stays false.)
// Whether two identities name the same medium. Two unknown ones match (a
// medium that cannot be read cannot be scanned either); a device serial
// counts only when both sides have one.
bool SameMedium(const MediumIdentity& a, const MediumIdentity& b);

// A short text form kept beside a scan ("size head fs device" lines) and its parser.
std::string FormatMediumIdentity(const MediumIdentity& identity);
bool ParseMediumIdentity(const std::string& text, MediumIdentity& identity);
// One line for people: "3.9 GiB, FAT serial 1A2B3C4D, device SanDisk_..."
std::string DescribeMedium(const MediumIdentity& identity);

}  // namespace pictorix
