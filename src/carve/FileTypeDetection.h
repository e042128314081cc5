#pragma once
// Which file, if any, begins in a sector: the signature table applied in
// order. DetectFileType runs on every sector of a deep scan, so it looks only
// at the tests whose signature can start with the sector's first byte, in
// the table's order, each test once.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "carve/CarveState.h"
#include "carve/TypeCode.h"
#include "disk/SectorSource.h"

namespace pictorix {

// The first result other than kNoMatch of the table's tests, in table order;
// kNoMatch when none matches or the buffer is null or empty. Tests that read
// on use `state`'s reader, sector size and current sector.
TypeCode DetectFileType(CarveState& state, const uint8_t* buffer, size_t length);
// The same on the process-wide carving state.
TypeCode DetectFileType(const uint8_t* buffer, size_t length);

// The table walked row by row without any shortcut: the definition that
// DetectFileType must always agree with.
TypeCode DetectFileTypeRowByRow(CarveState& state, const uint8_t* buffer, size_t length);

// Whether the first sector of a file found by a file system fits the file's
// extension: the test of the first row carrying `extension` (ignoring case)
// must return that row's type. An extension that no row carries fits. Sets
// the sector size, reader, start and current sector (both `startSector`) in
// `state` and stops the transport-stream test from rejecting continuations.
bool MatchesExtension(CarveState& state, const uint8_t* buffer, size_t length, std::string_view extension,
                      SectorSource* reader, uint32_t sectorSize, uint64_t startSector);
// The content check of the file-system engines: the same on a carving state
// of its own, so that the check neither disturbs a carving run (its
// transport-stream continuation test, its reader) nor depends on what the
// carver met last (an M2TS hit).
bool MatchesExtension(const uint8_t* buffer, size_t length, std::string_view extension, SectorSource* reader,
                      uint32_t sectorSize, uint64_t startSector);

}  // namespace pictorix
