// Length rules of FLAC, Ogg, ZIP, PDF, compound documents, AMR and RAF, by their structure
// (StructureWalks.h); when the structure cannot be followed at all they read
// on to the next boundary.
#include "carve/BlockScan.h"
#include "carve/LengthRules.h"
#include "carve/StructureWalks.h"

namespace pictorix {

// Each rule returns 0 for a null buffer. It takes the end from LengthByStructure when the walk
// yields one within the given limit, and otherwise falls back to a LengthScan rule.
uint64_t LengthFlac(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit2GiB, WalkFlac)) return *end;
  return LengthScan256MiB(state, buffer, length);
}

// Ogg uses the same limit and fallback as FLAC.
uint64_t LengthOgg(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit2GiB, WalkOgg)) return *end;
  return LengthScan256MiB(state, buffer, length);
}

// A ZIP walk may reach kLimit4GiB, but the fallback scan is LengthScan128MiB, so an unwalkable
// archive is read on much less far.
uint64_t LengthZip(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit4GiB, WalkZip)) return *end;
  return LengthScan128MiB(state, buffer, length);
}

// PDF has the smallest walk limit here, and its fallback is smaller still.
uint64_t LengthPdf(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit256MiB, WalkPdf)) return *end;
  return LengthScan128MiB(state, buffer, length);
}

// Compound documents use the same limits as FLAC and Ogg.
uint64_t LengthCompoundFile(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit2GiB, WalkCompoundFile)) return *end;
  return LengthScan256MiB(state, buffer, length);
}

// For AMR the walk limit and the fallback scan are the same size.
uint64_t LengthAmr(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit256MiB, WalkAmr)) return *end;
  return LengthScan256MiB(state, buffer, length);
}

// RAF uses the same limit and fallback as FLAC.
uint64_t LengthRaf(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit2GiB, WalkRaf)) return *end;
  return LengthScan256MiB(state, buffer, length);
}

}  // namespace pictorix
