/*
 * Fills a record's fixed name field and builds the numbered name of a folder whose entry is lost.
 */
#include "engine/FoundFileRecord.h"

#include "platform/TextCodec.h"

namespace pictorix {

void SetRecordName(FoundFileRecord& record, const std::string& name) {
  std::memset(record.name, 0, kRecordNameSize);
  // Cuts at the first embedded NUL; the memset above leaves the rest of the field zeroed.
  std::string fitted = TruncateNameKeepingExtension(name.substr(0, name.find('\0')), kRecordNameSize - 1);
  std::memcpy(record.name, fitted.data(), fitted.size());
}

std::string LostFolderName(int32_t entryKey) { return "LostFolder" + std::to_string(entryKey); }

}  // namespace pictorix
