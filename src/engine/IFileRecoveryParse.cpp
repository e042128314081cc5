/*
 * Gives the engine contract its default bodies and counts path separators for Recover's rootDepth.
 */
#include "engine/IFileRecoveryParse.h"

// The shared do-nothing bodies: engines override only the operations they
// support; everything else answers 0 and an empty result, and
// LoadVolumeBitmap says that there is no allocation map.
namespace pictorix {

int IFileRecoveryParse::OpenImage(const std::string&, char16_t) { return 0; }
int IFileRecoveryParse::SetCallbacks(ScanProgressCallback, ExtractProgressCallback, void*, int) { return 0; }
int IFileRecoveryParse::Scan(const std::string&) { return 0; }
// Clearing `out` keeps a reused list from handing stale records back to a caller such as
// WalkFoundTree.
int IFileRecoveryParse::ListChildren(const FoundFileRecord*, int, RecordList& out) {
  out.clear();
  return 0;
}
int IFileRecoveryParse::CountFiles(const FoundFileRecord*, int, int& count) {
  count = 0;
  return 0;
}
uint64_t IFileRecoveryParse::GetRecordCount() { return 0; }
int IFileRecoveryParse::GetFullPath(const FoundFileRecord&, std::string& path) {
  path.clear();
  return 0;
}
int IFileRecoveryParse::Recover(const FoundFileRecord&, const std::string&, int) { return 0; }
// `start` is left as passed; length 0 with kSuccess, not kStatusRan, tells the caller that this
// engine has no free-range list at all.
int IFileRecoveryParse::NextFreeRange(uint64_t&, uint64_t& length) {
  length = 0;
  return kSuccess;
}
int IFileRecoveryParse::SetSearchCallback(SearchProgressCallback, void*) { return 0; }
int IFileRecoveryParse::SearchByExtensions(const std::string&, RecordList& out) {
  out.clear();
  return 0;
}
// This is the only default that returns a failure status, so a caller can tell a missing map from
// an empty one.
int IFileRecoveryParse::LoadVolumeBitmap() { return kErrorNotSupported; }
int IFileRecoveryParse::ExtractForPreview(const FoundFileRecord&, std::string& filePath, uint8_t*,
                                          uint32_t& byteCount, PreviewProgressCallback, void*) {
  filePath.clear();
  byteCount = 0;
  return 0;
}

// Both separator kinds count alike: "D:\out/photos/" gives 3, and an empty path gives 0.
int CountPathSeparators(const std::string& path) {
  int count = 0;
  for (char c : path) count += (c == '\\' || c == '/') ? 1 : 0;
  return count;
}

}  // namespace pictorix
