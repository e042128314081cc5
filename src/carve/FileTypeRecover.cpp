// CFileTypeRecovery: writing a carved file out (recovery) and reading it for
// the preview, through the shared extraction.
#include "carve/CFileTypeRecovery.h"
#include "carve/CarvedRecordReader.h"
#include "engine/Extraction.h"
#include "platform/Status.h"

namespace pictorix {

int CFileTypeRecovery::Recover(const FoundFileRecord& record, const std::string& destination, int /*rootDepth*/) {
  if (!source_.IsOpen()) return kErrorInvalidHandle;
  // Carved files have no folders.
  if (destination.empty() || record.isDirectory != 0) return kErrorInvalidParameter;
  CarvedRecordReader reader(source_, sectorSize_);
  return ExtractRecord(reader, FolderLister{}, record, destination, 0, extractCallback_, callbackContext_);
}

int CFileTypeRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                         uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  if (!source_.IsOpen()) return PreviewRefused(filePath, byteCount, kErrorInvalidHandle);
  CarvedRecordReader reader(source_, sectorSize_);
  return ExtractRecordForPreview(reader, record, filePath, buffer, byteCount, callback, context);
}

}  // namespace pictorix
