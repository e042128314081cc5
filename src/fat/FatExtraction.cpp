/*
 * Adapts FatFileReader to the shared RecordReader: each Open builds a fresh reader for one record,
 * and a record that fails its check leaves no reader, so ReadNext refuses and Done is true.
 */
#include "fat/FatExtraction.h"

#include "platform/Status.h"

namespace pictorix {

int FatRecordReader::Open(const FoundFileRecord& record, uint64_t limit) {
  reader_.emplace(volume_, record, limit, orderOf_ ? orderOf_(record) : order_);
  const int status = reader_->Check();
  if (status != kSuccess) reader_.reset();
  return status;
}

int FatRecordReader::ReadNext(const uint8_t*& data, size_t& length) {
  if (!reader_) return kErrorInvalidParameter;
  return reader_->ReadNext(data, length);
}

int FatChildLevel(const std::string& destination, int rootDepth) {
  return CountPathSeparators(destination) - rootDepth;
}

}  // namespace pictorix
