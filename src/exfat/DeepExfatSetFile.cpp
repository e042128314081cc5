/*
 * Keeps found entry sets as fixed 320-byte records in a spill file whose record 0 is a header, so
 * set i lies at record i+1. Create writes a header with count 0, Checkpoint rewrites it with the
 * current count, and Reopen drops every record appended after the last checkpoint. checked_ lets
 * Checkpoint skip the write when nothing new was appended.
 */
#include "exfat/DeepExfatSetFile.h"

#include <cstring>

#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// The header's `sector` field; its `dataLength` holds the checked count.
constexpr uint64_t kHeaderMagic = 0x3154455358454450ull;  // "PDEXSET1"

// The header reuses the set layout: `sector` carries the magic and `dataLength` the checked count.
DeepExfatSet Header(uint32_t count) {
  DeepExfatSet header;
  header.sector = kHeaderMagic;
  header.dataLength = count;
  return header;
}

}  // namespace

DeepExfatSet DeepExfatSet::From(const ExfatEntrySet& set, uint64_t sector, uint32_t slot) {
  DeepExfatSet found;
  found.sector = sector;
  found.slot = slot;
  found.dataLength = set.dataLength;
  found.created = set.created;
  found.lastWrite = set.lastWrite;
  found.lastAccess = set.lastAccess;
  found.firstCluster = set.firstCluster;
  found.attributes = set.attributes;
  found.deleted = set.deleted ? 1 : 0;
  found.streamFlags = set.streamFlags;
  FoundFileRecord named;
  // The name goes through SetRecordName so it is cut as a record's name is.
  SetRecordName(named, set.name);
  std::memcpy(found.name, named.name, kRecordNameSize);
  return found;
}

int DeepExfatSetFile::Create(const std::string& path) {
  int status = file_.OpenKept(path, sizeof(DeepExfatSet));
  if (status != kSuccess) return status;
  // Dropping every record empties an earlier file at the path before the header goes in.
  file_.KeepFirst(0);
  uint32_t slot = 0;
  const DeepExfatSet header = Header(0);
  status = file_.Append(&header, slot);
  if (status != kSuccess) file_.Close();
  checked_ = 0;
  return status;
}

int DeepExfatSetFile::Reopen(const std::string& path) {
  file_.Close();
  if (!PathExists(path)) return kErrorFileNotFound;
  int status = file_.OpenKept(path, sizeof(DeepExfatSet));
  if (status != kSuccess) return status;
  DeepExfatSet header;
  // An empty file or a wrong magic is invalid data; a read fault is returned as such, any other
  // failure as invalid data.
  status = file_.Count() == 0 ? kErrorInvalidData : file_.Read(0, &header);
  if (status == kSuccess && header.sector != kHeaderMagic) status = kErrorInvalidData;
  if (status != kSuccess) {
    file_.Close();
    return status == kErrorReadFault ? status : kErrorInvalidData;
  }
  const uint64_t checked = header.dataLength;
  // A header count of 5 in a file of 8 records keeps 6, so Count() is 5; a count at or past the
  // stored sets cuts nothing.
  if (checked < file_.Count()) file_.KeepFirst(static_cast<uint32_t>(checked + 1));
  checked_ = Count();
  return kSuccess;
}

int DeepExfatSetFile::Append(const DeepExfatSet& set) {
  uint32_t slot = 0;
  return file_.Append(&set, slot);
}

int DeepExfatSetFile::Read(uint32_t index, DeepExfatSet& set) const {
  if (index >= Count()) return kErrorInvalidParameter;
  const int status = file_.Read(index + 1, &set);
  // The terminator is forced because the stored bytes may lack one.
  set.name[kRecordNameSize - 1] = '\0';
  return status;
}

int DeepExfatSetFile::Checkpoint() {
  if (!file_.IsOpen()) return kSuccess;
  // Nothing appended since the last checkpoint means no write.
  if (checked_ == Count()) return kSuccess;
  const DeepExfatSet header = Header(Count());
  const int status = file_.Write(0, &header);
  if (status == kSuccess) checked_ = Count();
  return status;
}

}  // namespace pictorix
