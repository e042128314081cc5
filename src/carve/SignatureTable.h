#pragma once
// The ordered table of file signatures that carving tests each sector
// against. Order matters: the first row whose test matches decides the
// type, and the extension of a type is the one of the first row that
// carries its code.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "carve/CarveState.h"
#include "carve/TypeCode.h"

namespace pictorix {

// Looks at the bytes of one sector (and, for a few formats, further sectors
// through CarveState's reader). Returns a type code, or kNoMatch. A null or
// short buffer, or a failed read, is no match.
using TypeTest = TypeCode (*)(CarveState& state, const uint8_t* buffer, size_t length);
// How many bytes a carved file of this row has, measured from its first
// sector. Rows without one are recognised but never carved.
using LengthRule = uint64_t (*)(CarveState& state, const uint8_t* buffer, size_t length);

struct SignatureRow {
  const char* extension;  // lower case, without the dot; null in the terminator
  TypeCode typeCode;
  TypeTest test;
  LengthRule lengthRule;
};

inline constexpr size_t kSignatureRowCount = 108;

// The rows in order, followed by the terminator row {null, kNoMatch, null, null}.
std::span<const SignatureRow, kSignatureRowCount + 1> SignatureTable();
// The rows without the terminator.
std::span<const SignatureRow, kSignatureRowCount> SignatureRows();

// Whether the row's extension equals `extension`, ignoring ASCII case.
bool RowHasExtension(const SignatureRow& row, std::string_view extension);
// The first row whose extension equals `extension`, ignoring ASCII case;
// null when no row carries it.
const SignatureRow* FindSignatureRow(std::string_view extension);
// The extension of the first row that carries `code` ("jpg" for kJpeg);
// null for codes that no row carries.
const char* ExtensionOfType(TypeCode code);
// The first row that carries `code`; null for codes that no row carries.
const SignatureRow* FirstRowOfType(TypeCode code);

}  // namespace pictorix
