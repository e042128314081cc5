/*
 * Turns a byte range of an image file or block device into a MediumIdentity, and that identity
 * into text and back. IdentifyMedium reads at most kMediumHeadBytes from the start of the range.
 * IdentityFromHead hashes those bytes and looks in them for a FAT, exFAT or NTFS volume serial,
 * and block devices also get the disk's serial. IdentifyPartition first turns sectors into bytes.
 * SameMedium compares two identities, FormatMediumIdentity and ParseMediumIdentity carry one
 * through key-value lines, and DescribeMedium gives one line for people.
 */
#include "engine/MediumIdentity.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "engine/ContentHash.h"
#include "platform/BlockNode.h"
#include "platform/DriveMap.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// True only when all of `text`, without its terminator, lies inside the buffer at `offset`. The
// bounds test runs first, so memcmp never reads past `size`.
bool HasText(const uint8_t* bytes, size_t size, size_t offset, const char* text) {
  const size_t length = std::strlen(text);
  return offset + length <= size && std::memcmp(bytes + offset, text, length) == 0;
}

// Zero-padded upper-case hex with at least `digits` digits: Hex(0x1A2B, 8) gives "00001A2B".
std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*" PRIX64, digits, value);
  return text;
}

// Serials come from outside (udev, sysfs): kept as one word of printable bytes.
std::string OneWord(std::string text) {
  // Spaces, control bytes and DEL become '_', so "Disk 01\n" turns into "Disk_01_". Bytes from
  // 0x80 up are kept, and the result is cut to 200 bytes.
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) c = '_';
  }
  return text.substr(0, 200);
}

std::string DeviceSerialOfPath(const std::string& path) {
  uint64_t device = 0;
  if (!IsBlockDevicePath(path) || GetDeviceIdOfPath(path, device) != kSuccess) return {};
  return OneWord(DiskSerialOf(device));
}

}  // namespace

// The NTFS and exFAT signatures at offset 3 are tried first, then "FAT32" before the shorter
// "FAT". Each serial is read little-endian at a fixed offset after its size check, and is prefixed
// with its kind.
std::string FileSystemSerialOf(const uint8_t* boot, size_t bytes) {
  if (HasText(boot, bytes, 3, "NTFS    ") && bytes >= 0x50) return "NTFS:" + Hex(ReadLe64(boot + 0x48), 16);
  if (HasText(boot, bytes, 3, "EXFAT   ") && bytes >= 0x68) return "exFAT:" + Hex(ReadLe32(boot + 0x64), 8);
  if (HasText(boot, bytes, 0x52, "FAT32") && bytes >= 0x47) return "FAT:" + Hex(ReadLe32(boot + 0x43), 8);
  if (HasText(boot, bytes, 0x36, "FAT") && bytes >= 0x2B) return "FAT:" + Hex(ReadLe32(boot + 0x27), 8);
  return {};
}

MediumIdentity IdentityFromHead(const uint8_t* head, size_t bytes, uint64_t size) {
  MediumIdentity identity;
  identity.known = true;
  identity.size = size;
  identity.headHash = ContentHash(kContentHashStart, head, bytes);
  identity.fileSystemSerial = FileSystemSerialOf(head, bytes);
  return identity;
}

MediumIdentity IdentifyMedium(const std::string& path, uint64_t offset, uint64_t length) {
  // Only what can be scanned is opened (a FIFO would block the open).
  if (!IsBlockDevicePath(path) && !IsRegularFilePath(path)) return {};
  PlatformFile file;
  uint64_t total = 0;
  if (file.Open(path, FileMode::kReadOnly) != kSuccess || file.GetSize(total) != kSuccess || offset > total) return {};
  // Length 0 means "to the end", and a longer length is clamped: with total 1000 and offset 200, a
  // length of 0 or of 5000 both give 800.
  const uint64_t size = length == 0 ? total - offset : std::min(length, total - offset);
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, kMediumHeadBytes)));
  // A failing medium may have bad sectors here: a 4 KiB piece that cannot be
  // read counts as zeros, so the same medium still gives the same identity.
  constexpr size_t kPiece = 4096;
  for (size_t at = 0; at < head.size(); at += kPiece) {
    // Pieces are 4096 bytes except possibly the last, so a 10000-byte head is read as 4096, 4096
    // and 1808.
    const size_t length = std::min(kPiece, head.size() - at);
    size_t got = 0;
    // A short read is treated like a failed one, and the whole piece is zeroed.
    if (file.ReadAt(offset + at, head.data() + at, length, got) != kSuccess || got != length) {
      std::fill(head.begin() + static_cast<std::ptrdiff_t>(at), head.begin() + static_cast<std::ptrdiff_t>(at + length), 0);
    }
  }
  MediumIdentity identity = IdentityFromHead(head.data(), head.size(), size);
  identity.deviceSerial = DeviceSerialOfPath(path);
  return identity;
}

MediumIdentity IdentifyPartition(int driveNumber, uint64_t startSector, uint64_t sectorCount) {
  const std::string path = DrivePathFromNumber(driveNumber);
  if (path.empty()) return {};
  PlatformFile file;
  uint32_t sectorSize = 512;
  if (file.Open(path, FileMode::kReadOnly) != kSuccess || file.GetLogicalSectorSize(sectorSize) != kSuccess) return {};
  file.Close();
  // With 4096-byte sectors, start sector 2048 becomes byte offset 8388608. A sector count of 0
  // gives length 0, which IdentifyMedium reads to the end of the drive.
  return IdentifyMedium(path, startSector * sectorSize, sectorCount * sectorSize);
}

bool SameMedium(const MediumIdentity& a, const MediumIdentity& b) {
  if (!a.known || !b.known) return a.known == b.known;
  if (a.size != b.size || a.headHash != b.headHash || a.fileSystemSerial != b.fileSystemSerial) return false;
  // Size, head hash and file-system serial must all agree. An identity without a device serial,
  // such as an image file's, can still match one that has a device serial.
  return a.deviceSerial.empty() || b.deviceSerial.empty() || a.deviceSerial == b.deviceSerial;
}

std::string FormatMediumIdentity(const MediumIdentity& identity) {
  if (!identity.known) return "unknown\n";
  std::string text = "size " + std::to_string(identity.size) + "\nhead " + Hex(identity.headHash, 16) + "\n";
  // Serials pass through OneWord, so a space or newline inside them cannot add or split lines of
  // the text.
  if (!identity.fileSystemSerial.empty()) text += "fs " + OneWord(identity.fileSystemSerial) + "\n";
  if (!identity.deviceSerial.empty()) text += "device " + OneWord(identity.deviceSerial) + "\n";
  return text;
}

bool ParseMediumIdentity(const std::string& text, MediumIdentity& identity) {
  identity = {};
  std::istringstream lines(text);
  std::string line;
  bool size = false, head = false;
  while (std::getline(lines, line)) {
    const size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    // A stored unknown medium returns true with known still false, and any later lines are
    // ignored.
    if (key == "unknown") return true;
    if (key == "size") {
      size = std::sscanf(value.c_str(), "%" SCNu64, &identity.size) == 1;
    } else if (key == "head") {
      head = std::sscanf(value.c_str(), "%" SCNx64, &identity.headHash) == 1;
    } else if (key == "fs") {
      identity.fileSystemSerial = value;
    } else if (key == "device") {
      identity.deviceSerial = value;
    }
  }
  // Without both a parsed size and a parsed head, the identity stays unknown and false is
  // returned, whatever fs or device lines came before.
  identity.known = size && head;
  return identity.known;
}

std::string DescribeMedium(const MediumIdentity& identity) {
  if (!identity.known) return "unknown medium";
  char size[32];
  std::snprintf(size, sizeof size, "%.1f MiB", static_cast<double>(identity.size) / 1048576.0);
  std::string text = size;
  text += identity.fileSystemSerial.empty() ? ", no file system serial" : ", serial " + identity.fileSystemSerial;
  if (!identity.deviceSerial.empty()) text += ", device " + identity.deviceSerial;
  return text;
}

}  // namespace pictorix
