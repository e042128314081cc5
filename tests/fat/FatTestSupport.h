#pragma once
// Shared helpers of the FAT engine tests: a private data folder for scan
// logs, the fixture manifest, and a walk over everything a scan found.
#include <map>
#include <string>
#include <vector>

#include "engine/IFileRecoveryParse.h"
#include "support/FoundTreeCollector.h"

namespace pictorix::test {

struct ManifestLine {
  std::string kind;    // exact, listed, absent
  std::string path;    // listed path (folders joined with "/")
  std::string source;  // file in fat-src, or "-"
};
std::vector<ManifestLine> ReadFatManifest();

// A copy of a fixture image in `folder`, to damage without touching the original.
std::string CopyFixture(const std::string& name, const std::string& folder);

// Byte offset of the first 32-byte directory entry whose 11 name bytes are
// `shortName` (as stored, e.g. "KEEPDIR    "), or -1.
long FindShortEntry(const std::vector<uint8_t>& image, const std::string& shortName, size_t from = 0);

// Rewrites the 13 units of the long-name entry whose units begin with
// `start` (a terminator and padding follow a shorter `units`). False when
// there is no such entry.
bool ReplaceLongNamePiece(std::vector<uint8_t>& image, const std::u16string& start, const std::u16string& units);

}  // namespace pictorix::test
