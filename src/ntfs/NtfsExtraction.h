#pragma once
// Writing found NTFS files out: one file to a path, a found folder with
// everything below it, and the preview (a temporary file for pictures,
// audio and video, else the first bytes into the caller's buffer). Shared by
// the NTFS engines; the found tree is reached through a listing function.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/IFileRecoveryParse.h"
#include "engine/ScanLogStore.h"
#include "ntfs/NtfsVolume.h"

namespace pictorix::ntfs {

// Writes the found file `record` to `path` (created, or emptied when it
// exists), calling `callback` as the data arrive and once more at the end
// with a positive status. 0, the read or write error, kStatusNoFileSignature
// when its record is gone, kStatusNoAttribute without data, kErrorInvalidData
// when its run list is damaged (what could be read stays written), or what
// the callback answered.
int WriteFoundFile(const NtfsVolume& volume, const FoundFileRecord& record, const std::string& path,
                   ExtractProgressCallback callback, void* context);

// The children of a found folder, listed at `level`.
using ListFolder = std::function<int(const FoundFileRecord& folder, int level, RecordList& children)>;

// Recreates a found folder at `destination` with everything below it;
// `childLevel` is the level at which the folder's own children are linked.
// Names from the disk are made safe and numbered when taken. A cancel from
// the callback stops at once; other failures of single files do not stop
// the walk, and the last one is returned.
int WriteFoundFolder(const NtfsVolume& volume, const FoundFileRecord& folder, int childLevel,
                     const std::string& destination, const ListFolder& list, ExtractProgressCallback callback,
                     void* context);
// The volume that holds a found file: 0 with `volume` set, or the failure
// that this file's write then returns.
using VolumeOfRecord = std::function<int(const FoundFileRecord& record, const NtfsVolume*& volume)>;
// The same for an engine whose found files may lie on different volumes.
int WriteFoundFolder(const VolumeOfRecord& volumeOf, const FoundFileRecord& folder, int childLevel,
                     const std::string& destination, const ListFolder& list, ExtractProgressCallback callback,
                     void* context);

// The level at which a found folder's children are linked, from the
// folder's own link in the log (one below it); -1 when the log does not
// link the folder.
int ChildLevelInLog(const ScanLogStore& store, const FoundFileRecord& folder);

// The preview of a found file (see IFileRecoveryParse::ExtractForPreview).
int ExtractPreview(const NtfsVolume& volume, const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                   uint32_t& byteCount, PreviewProgressCallback callback, void* context);

}  // namespace pictorix::ntfs
