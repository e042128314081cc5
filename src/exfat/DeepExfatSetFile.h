#pragma once
// The entry sets the deep exFAT scan has found, kept in a hidden file beside
// its scan log rather than in memory: memory stays flat however many sets a
// card holds, and a scan that is cancelled or killed and then continued
// finds the sets of its first part again. Record 0 is a header that says
// how many sets were found as of the last checkpoint; sets written after it
// are left out when the file is opened again, as the scan continues from
// that checkpoint and finds them once more.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/FoundFileRecord.h"
#include "exfat/ExfatEntrySet.h"
#include "fat/DeepFatSpillFile.h"

namespace pictorix {

// One found set: where its file entry lies and what the set says.
struct DeepExfatSet {
  uint64_t sector = 0;      // absolute sector of the file entry
  uint64_t dataLength = 0;
  uint64_t created = 0;
  uint64_t lastWrite = 0;
  uint64_t lastAccess = 0;
  uint32_t slot = 0;        // its 32-byte slot in that sector
  uint32_t firstCluster = 0;
  uint16_t attributes = 0;
  uint8_t deleted = 0;
  uint8_t streamFlags = 0;
  uint32_t reserved = 0;
  char name[kRecordNameSize] = {};  // UTF-8, cut as a record's name is

  bool IsDirectory() const { return (attributes & kExfatAttrDirectory) != 0; }
  static DeepExfatSet From(const ExfatEntrySet& set, uint64_t sector, uint32_t slot);
};
static_assert(sizeof(DeepExfatSet) == 320);

class DeepExfatSetFile {
 public:
  // A new, empty list at `path` (an earlier file there is emptied).
  int Create(const std::string& path);
  // The list at `path` as of its last checkpoint. kErrorFileNotFound when
  // there is no such list (nothing is created), kErrorInvalidData when the
  // file is not one.
  int Reopen(const std::string& path);
  void Close() { file_.Close(); }
  bool IsOpen() const { return file_.IsOpen(); }

  uint32_t Count() const { return file_.Count() == 0 ? 0 : file_.Count() - 1; }
  int Append(const DeepExfatSet& set);
  // Set `index` (0-based, below Count()).
  int Read(uint32_t index, DeepExfatSet& set) const;
  // Makes every set appended so far count after a reopen.
  int Checkpoint();

 private:
  DeepFatSpillFile file_;
  uint32_t checked_ = UINT32_MAX;  // Count() as of the last checkpoint
};

}  // namespace pictorix
