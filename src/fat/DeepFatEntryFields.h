#pragma once
// Small reads of directory entries that the deep FAT scan makes again and
// again: the cluster an entry names, and what a directory's first entry says
// about the directory (a root begins with its volume label, a subfolder with
// "." and "..").
#include <cstddef>
#include <cstdint>

namespace pictorix {

// The first cluster that a directory entry names: its high and low words,
// cut to the 28 bits of a FAT32 cluster number (FAT12/16 keep the high word 0).
uint32_t FatEntryCluster(const uint8_t* entry);

bool IsDotEntry(const uint8_t* entry);
bool IsDotDotEntry(const uint8_t* entry);

// The buffer's first entry is a valid, live volume label: the buffer is the
// start of a root directory.
bool BeginsWithVolumeLabel(const uint8_t* bytes, size_t length);

}  // namespace pictorix
