// Compound documents (OLE2 structured storage: Word, Excel and PowerPoint
// 97-2003 files, Flash sources and others). Which application wrote one is
// read from the sector after the header and from the first directory sector.
#include <algorithm>
#include <array>
#include <string_view>

#include "carve/ByteMatch.h"
#include "carve/TypeTests.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr size_t kDirectoryStartOffset = 48;  // u32 in the header
constexpr size_t kDirectoryEntrySize = 128;
constexpr size_t kClassIdOffset = 80;  // inside a directory entry
constexpr size_t kClassIdSize = 16;

using ClassId = std::array<uint8_t, kClassIdSize>;

struct KnownClass {
  ClassId id;
  TypeCode type;
};

// Class identifiers of the root entry, in their stored byte order.
constexpr KnownClass kKnownClasses[] = {
    // 00020906-0000-0000-C000-000000000046: Word document
    {{0x06, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}, TypeCode::kDoc},
    // 00020820-0000-0000-C000-000000000046: Excel workbook
    {{0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}, TypeCode::kXls},
    // 00020810-0000-0000-C000-000000000046: Excel 5 workbook
    {{0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}, TypeCode::kXls},
    // 64818D10-4F9B-11CF-86EA-00AA00B929E8: PowerPoint presentation
    {{0x10, 0x8D, 0x81, 0x64, 0x9B, 0x4F, 0xCF, 0x11, 0x86, 0xEA, 0x00, 0xAA, 0x00, 0xB9, 0x29, 0xE8}, TypeCode::kPpt},
};

struct KnownStream {
  std::string_view name;
  TypeCode type;
};

// Stream names that give the application away, tried in this order for
// each entry. Excel 97 and later keep the workbook in "Workbook".
constexpr KnownStream kKnownStreams[] = {
    {"WordDocument", TypeCode::kDoc},
    {"Workbook", TypeCode::kXls},
    {"PowerPoint Document", TypeCode::kPpt},
};

// The UTF-16 name at the start of a directory entry begins with `name`,
// ignoring ASCII case.
bool EntryNameStartsWith(const uint8_t* entry, std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const uint16_t unit = ReadLe16(entry + 2 * i);
    if (unit > 0x7F || AsciiLower(static_cast<uint8_t>(unit)) != AsciiLower(static_cast<uint8_t>(name[i]))) {
      return false;
    }
  }
  return true;
}

// The first stream data sector: Word's file information block or Excel's
// BOF record.
TypeCode TypeFromFirstDataSector(const uint8_t* sector, size_t sectorSize) {
  if (sectorSize >= 2 && ReadLe16(sector) == 0xA5EC) return TypeCode::kDoc;
  if (sectorSize >= 6 && ReadLe16(sector) == 0x0809 && ReadLe16(sector + 2) == 0x0010 &&
      ReadLe16(sector + 4) == 0x0600) {
    return TypeCode::kXls;
  }
  return TypeCode::kNoMatch;
}

TypeCode TypeFromDirectorySector(const uint8_t* sector, size_t sectorSize) {
  const size_t entries = sectorSize / kDirectoryEntrySize;
  if (entries == 0) return TypeCode::kNoMatch;
  // The class of the first entry (the root storage).
  for (const KnownClass& known : kKnownClasses) {
    if (std::equal(known.id.begin(), known.id.end(), sector + kClassIdOffset)) return known.type;
  }
  // 32 UTF-16 units of name per entry: every stream name above fits.
  for (size_t e = 0; e < entries; ++e) {
    const uint8_t* entry = sector + e * kDirectoryEntrySize;
    for (const KnownStream& stream : kKnownStreams) {
      if (EntryNameStartsWith(entry, stream.name)) return stream.type;
    }
  }
  return TypeCode::kNoMatch;
}

}  // namespace

TypeCode TestFla(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  if (!HasBytesAt(buffer, length, 0, {0xD0, 0xCF, 0x11, 0xE0})) return TypeCode::kNoMatch;
  // This row comes before the document rows: a compound file that shows
  // which office application wrote it is that document, not a Flash source.
  const TypeCode document = TestCompoundDocument(state, buffer, length);
  if (document == TypeCode::kDoc || document == TypeCode::kXls || document == TypeCode::kPpt) return document;
  return TypeCode::kFla;
}

TypeCode TestCompoundDocument(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 8) return TypeCode::kNoMatch;
  if (!HasBytesAt(buffer, length, 0, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return TypeCode::kNoMatch;
  // From here on a compound file is certain; reads only refine the answer.
  const TypeCode generic = TypeCode::kCompoundFile;
  const uint64_t firstDataSector = state.currentSector + 1;
  const uint8_t* data = state.ReadSectors(firstDataSector, 1);
  if (data == nullptr) return generic;
  const TypeCode fromData = TypeFromFirstDataSector(data, state.sectorSize);
  if (fromData != TypeCode::kNoMatch) return fromData;

  // The directory start (a sector number counted after the header) is part
  // of the header; a buffer too short to hold it leaves the answer generic.
  if (length < kDirectoryStartOffset + 4) return generic;
  const uint64_t directorySector = firstDataSector + ReadLe32(buffer + kDirectoryStartOffset);
  const uint8_t* directory = state.ReadSectors(directorySector, 1);
  if (directory == nullptr) return generic;
  const TypeCode fromDirectory = TypeFromDirectorySector(directory, state.sectorSize);
  return fromDirectory != TypeCode::kNoMatch ? fromDirectory : generic;
}

}  // namespace pictorix
