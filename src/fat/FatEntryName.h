#pragma once
// Names of FAT directory entries as UTF-8, as Windows shows them: short 8.3
// names with the entry's case flags (code page 437), and long names gathered
// from their UTF-16 pieces, used only when the whole sequence belongs to the
// short entry that follows it.
#include <cstdint>
#include <string>

namespace pictorix {

// Case flags in byte 12 of a short entry: Windows shows the base name and
// the extension lower-cased when they are set.
inline constexpr uint8_t kFatLowerCaseBase = 0x08;
inline constexpr uint8_t kFatLowerCaseExtension = 0x10;

// The short name of an entry: the eight base bytes without trailing blanks,
// then "." and the extension bytes when the extension is not blank; A-Z
// lowered only where the case flags say so, bytes of 0x80 and above decoded
// from code page 437. A deleted entry (first byte 0xE5) shows "!" in place
// of its lost first byte; a first byte 0x05 stands for 0xE5.
std::string FatShortName(const uint8_t* entry);

// Long-name pieces in the order the directory holds them (the last piece of
// the name first). Each piece is placed below the one before, from the top
// of a 261-unit buffer; room for the 20 pieces of a 255-unit name. The buffer also follows the
// sequence: the order numbers of live pieces (the first met carries 0x40 and
// the count, then each one less down to 1) and the checksum all pieces
// carry of their short entry.
class FatLongNameBuffer {
 public:
  static constexpr int kUnits = 261;
  static constexpr int kUnitsPerPiece = 13;

  void Clear();
  bool HasName() const { return pieces_ > 0; }
  // Adds the 13 units of a long-name entry; false when no room is left.
  bool AddPiece(const uint8_t* entry);
  // The gathered name up to its terminator, as UTF-8.
  std::string Name() const;
  // The gathered name when it is the whole name of `shortEntry`: every
  // piece there in order, and the checksum matching the short name. Empty
  // otherwise.
  std::string NameFor(const uint8_t* shortEntry) const;

 private:
  bool IsComplete() const;
  bool ChecksumFits(const uint8_t* shortEntry) const;

  int pieces_ = 0;
  char16_t units_[kUnits] = {};
  uint8_t checksum_ = 0;
  bool broken_ = false;        // a piece out of order or of another name
  bool ordersKnown_ = false;   // the first piece was live: its order numbers count
  int nextOrder_ = 0;          // order number the next live piece must carry
};

// The name Windows shows for a short entry preceded by the gathered pieces:
// the long name when it is whole and belongs to the entry, else the short name.
std::string FatEntryName(const FatLongNameBuffer& longName, const uint8_t* shortEntry);

}  // namespace pictorix
