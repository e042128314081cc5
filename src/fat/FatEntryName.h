#pragma once
// Names of FAT directory entries as UTF-8: short 8.3 names (code page 437,
// lowered) and long names gathered from their UTF-16 pieces.
#include <cstdint>
#include <string>

namespace pictorix {

// The short name of an entry: the eight base bytes without trailing blanks,
// then for a file (withExtension) "." and the extension bytes when the
// extension is not blank; A-Z lowered, bytes of 0x80 and above decoded from
// code page 437. A deleted entry (first byte 0xE5) shows "!" in place of its
// first byte; a first byte 0x05 stands for 0xE5.
std::string FatShortName(const uint8_t* entry, bool withExtension);

// Long-name pieces in the order the directory holds them (the last piece of
// the name first). Each piece is placed below the one before, from the top
// of a 261-unit buffer; room for 19 pieces.
class FatLongNameBuffer {
 public:
  static constexpr int kUnits = 261;
  static constexpr int kUnitsPerPiece = 13;

  void Clear() { pieces_ = 0; }
  bool HasName() const { return pieces_ > 0; }
  // Adds the 13 units of a long-name entry; false when no room is left.
  bool AddPiece(const uint8_t* entry);
  // The gathered name up to its terminator, as UTF-8.
  std::string Name() const;

 private:
  int pieces_ = 0;
  char16_t units_[kUnits] = {};
};

}  // namespace pictorix
