// Office Open XML packages (docx, xlsx, pptx and their relatives): zip
// archives whose member names tell the application. The members are read
// from the sectors that follow, as far as a small window allows.
#include <cstring>

#include "carve/ByteMatch.h"
#include "carve/TypeTests.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint32_t kWalkSectors = 20;
constexpr uint32_t kWindowSectors = 4;
// Bytes carried from the end of one window to the front of the next, so
// that a signature split by the window edge is still found.
constexpr size_t kCarryBytes = 4;

constexpr uint8_t kLocalHeader[] = {0x50, 0x4B, 0x03, 0x04};
constexpr uint8_t kCentralHeader[] = {0x50, 0x4B, 0x01, 0x02};
constexpr uint8_t kEndOfCentralDirectory[] = {0x50, 0x4B, 0x05, 0x06};

bool SignatureAt(const uint8_t* window, const uint8_t (&signature)[4]) {
  return std::memcmp(window, signature, 4) == 0;
}

// The member name of a header, judged by its first letters.
TypeCode TypeFromMemberName(const uint8_t* window, size_t windowLength, size_t nameOffset, size_t nameLength) {
  if (nameLength > 4 && HasPrefixIgnoringCase(window, windowLength, nameOffset, "word")) {
    return TypeCode::kWordPackage;
  }
  if (nameLength > 3 && HasPrefixIgnoringCase(window, windowLength, nameOffset, "ppt")) {
    return TypeCode::kPowerPointPackage;
  }
  if (nameLength > 2 && HasPrefixIgnoringCase(window, windowLength, nameOffset, "xl")) {
    return TypeCode::kExcelPackage;
  }
  return TypeCode::kNoMatch;
}

// Local and central headers in front of the first end-of-central-directory
// record of the window, in the order they lie.
TypeCode TypeFromWindow(const uint8_t* window, size_t windowLength) {
  size_t bound = windowLength;
  for (size_t i = 0; i + 4 <= windowLength; ++i) {
    if (window[i] == 0x50 && SignatureAt(window + i, kEndOfCentralDirectory)) {
      bound = i;
      break;
    }
  }
  for (size_t i = 0; i + 4 <= bound; ++i) {
    if (window[i] != 0x50) continue;
    TypeCode type = TypeCode::kNoMatch;
    if (SignatureAt(window + i, kLocalHeader) && windowLength - i >= 30) {
      type = TypeFromMemberName(window, windowLength, i + 30, ReadLe16(window + i + 26));
    } else if (SignatureAt(window + i, kCentralHeader) && windowLength - i >= 46) {
      type = TypeFromMemberName(window, windowLength, i + 46, ReadLe16(window + i + 28));
    }
    if (type != TypeCode::kNoMatch) return type;
  }
  return TypeCode::kNoMatch;
}

// Sectors that the reader holds from `sector` on, in the state's sector size.
uint64_t SectorsAvailableFrom(const CarveState& state, uint64_t sector) {
  if (state.reader == nullptr || state.sectorSize == 0) return 0;
  const uint64_t total = state.reader->TotalSectors() * state.reader->NativeSectorSize() / state.sectorSize;
  return sector < total ? total - sector : 0;
}

}  // namespace

TypeCode TestOfficeOpenXml(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 31) return TypeCode::kNoMatch;
  if (!HasBytesAt(buffer, length, 0, {0x50, 0x4B, 0x03, 0x04}) &&
      !HasTextAt(buffer, length, 31, "[Content_Types].xml")) {
    return TypeCode::kNoMatch;
  }
  const size_t sectorSize = state.sectorSize;
  size_t carried = 0;
  for (uint32_t walked = 0; walked < kWalkSectors; walked += kWindowSectors) {
    const uint64_t first = state.currentSector + walked;
    // The window ends early at the end of the target.
    const uint64_t available = SectorsAvailableFrom(state, first);
    const uint32_t count = static_cast<uint32_t>(available < kWindowSectors ? available : kWindowSectors);
    if (count == 0) break;
    const uint8_t* read = state.ReadSectors(first, count, kCarryBytes);
    if (read == nullptr) break;
    const uint8_t* window = read - carried;
    const size_t windowLength = carried + size_t{count} * sectorSize;
    const TypeCode type = TypeFromWindow(window, windowLength);
    if (type != TypeCode::kNoMatch) return type;
    // Keep the window's last bytes in front of the next one.
    uint8_t* scratch = state.Scratch(kCarryBytes);
    std::memmove(scratch, window + windowLength - kCarryBytes, kCarryBytes);
    carried = kCarryBytes;
  }
  return TypeCode::kNoMatch;
}

}  // namespace pictorix
