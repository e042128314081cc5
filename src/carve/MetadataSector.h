#pragma once
// File-system metadata met while a carved file is read on: NTFS records and
// boot sectors and FAT directory sectors. They end a carved file.
#include <cstddef>
#include <cstdint>

namespace pictorix {

// True for an NTFS file record ("FILE"), log restart page ("RSTR" with the
// UTF-16 text "NTFS"), index record ("INDX"), the start of the attribute
// definition table ("$STA" in UTF-16), a FAT, NTFS or exFAT boot sector with
// a Windows OEM name, or a FAT directory sector. Buffers shorter than 32
// bytes are never metadata.
bool IsMetadataSector(const uint8_t* buffer, size_t length);

}  // namespace pictorix
