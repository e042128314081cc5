/*
 * Turns names read from a disk into single path components and finds a free path for them in a
 * folder. MakeSafeFileName replaces bytes one by one and then cuts the name by byte length.
 * NeedsSafeFileName reuses it. UniquePathInFolder takes an already safe name and numbers it until
 * no file exists at that path.
 */
#include "fat/SafeFileName.h"

#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace pictorix {
namespace {

// Extensions longer than this are not kept whole when a name is cut.
constexpr size_t kMaxKeptExtension = 16;
// Numbered names tried before giving up (the last one is then overwritten).
constexpr unsigned kMaxNumber = 100000;

// Control bytes, DEL and both path separators are replaced; bytes from 0x80 up pass through, so
// UTF-8 text stays intact.
bool IsUnsafeByte(unsigned char c) { return c < 0x20 || c == 0x7F || c == '/' || c == '\\'; }

}  // namespace

std::string MakeSafeFileName(std::string_view name) {
  std::string safe;
  safe.reserve(name.size());
  for (char c : name) safe += IsUnsafeByte(static_cast<unsigned char>(c)) ? '_' : c;
  // A leading "_" turns "", "." and ".." into "_", "_." and "_..", and none of these names the
  // folder or its parent.
  if (safe.empty() || safe == "." || safe == "..") safe.insert(safe.begin(), '_');
  if (safe.size() > kMaxFileNameBytes) {
    const size_t dot = safe.rfind('.');
    std::string extension;
    // A dot at index 0 starts no extension, and an extension of at most 16 bytes (dot included) is
    // kept: a 300-byte name ending in ".jpeg" becomes a 250-byte stem plus ".jpeg", 255 bytes in
    // all.
    if (dot != std::string::npos && dot > 0 && safe.size() - dot <= kMaxKeptExtension) extension = safe.substr(dot);
    safe = TruncateUtf8(safe.substr(0, safe.size() - extension.size()), kMaxFileNameBytes - extension.size()) +
           extension;
  }
  return safe;
}

bool NeedsSafeFileName(std::string_view name) { return MakeSafeFileName(name) != name; }

std::string UniquePathInFolder(const std::string& folder, const std::string& name) {
  std::string path = JoinPath(folder, name);
  if (!PathExists(path)) return path;
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension;
  const std::string base = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : std::string();
  for (unsigned number = 1; number < kMaxNumber; ++number) {
    const std::string suffix = "(" + std::to_string(number) + ")";
    // The suffix is at most 7 bytes and the extension at most 16, so the byte budget stays
    // positive; "photo.jpg" becomes "photo(1).jpg", then "photo(2).jpg".
    std::string numbered = TruncateUtf8(base, kMaxFileNameBytes - suffix.size() - extension.size()) + suffix + extension;
    path = JoinPath(folder, numbered);
    if (!PathExists(path)) return path;
  }
  // Once every number up to 99999 is taken, the last path tried is returned even though it exists.
  return path;
}

}  // namespace pictorix
