#pragma once
// Writing found FAT files and folder trees out, and reading a file for the
// preview. Shared by the quick and the deep FAT engines, which differ only in
// how they list a folder's children and in how a file's clusters follow
// each other (FatClusterOrder).
#include <cstdint>
#include <functional>
#include <string>

#include "engine/FoundFileRecord.h"
#include "engine/IFileRecoveryParse.h"
#include "fat/FatFileReader.h"
#include "fat/FatVolume.h"

namespace pictorix {

// The engine's ListChildren for one folder record at one level.
using FatChildLister = std::function<int(const FoundFileRecord& folder, int level, RecordList& out)>;

// The cluster order of one file record (engines whose files differ in it).
using FatOrderOf = std::function<FatClusterOrder(const FoundFileRecord& record)>;

struct FatExtraction {
  FatVolume& volume;
  FatClusterOrder order;
  ExtractProgressCallback callback;
  void* context;
  FatOrderOf orderOf = nullptr;  // when set, decides each file's order instead of `order`
};

// A file record is written to `destination` (its folder created first); a
// folder record becomes the folder `destination` with everything listed
// below it. Names from the disk become safe, numbered path components, so
// nothing is written outside `destination`. kUserCancel from the callback
// stops a folder at once; other failures are kept and the next child is
// written.
int RecoverFatRecord(const FatExtraction& extraction, const FoundFileRecord& record, const std::string& destination,
                     int rootDepth, const FatChildLister& listChildren);

// Photos, audio and video go to "tmp.jpg" / "tmp.avi" in the scan-log
// folder (path in `filePath`); anything else into `buffer`, at most
// `byteCount` bytes (in/out).
int PreviewFatRecord(FatVolume& volume, FatClusterOrder order, const FoundFileRecord& record, std::string& filePath,
                     uint8_t* buffer, uint32_t& byteCount, PreviewProgressCallback callback, void* context);

}  // namespace pictorix
