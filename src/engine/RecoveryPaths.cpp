/*
 * Turns a name read from a disk into one path component, and finds a name under a folder that
 * nothing holds yet, adding a number when needed.
 */
#include "engine/RecoveryPaths.h"

#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace pictorix {
namespace {

// Numbers tried before the last candidate is taken as it is.
constexpr unsigned kMaxNumber = 100000;

bool IsUnsafe(unsigned char c) { return c < 0x20 || c == 0x7F || c == '/' || c == '\\'; }

// Splits "name.ext" into "name" and ".ext" when the extension is short.
void SplitExtension(const std::string& name, std::string& base, std::string& extension) {
  const size_t dot = name.rfind('.');
  // The extension, dot included, is split off only when it is at most kMaxKeptExtension bytes long
  // and the dot is not the first byte, so ".profile" stays a whole base.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension) {
    base = name.substr(0, dot);
    extension = name.substr(dot);
  } else {
    base = name;
    extension.clear();
  }
}

}  // namespace

std::string SafePathComponent(std::string_view name) {
  std::string safe;
  safe.reserve(name.size());
  for (char c : name) safe += IsUnsafe(static_cast<unsigned char>(c)) ? '_' : c;
  if (safe.empty() || safe == "." || safe == "..") safe.insert(safe.begin(), '_');
  return TruncateNameKeepingExtension(safe, kMaxPathComponentBytes);
}

std::string FreeChildPath(const std::string& folder, const std::string& name) {
  std::string path = JoinPath(folder, name);
  if (!PathExists(path)) return path;
  std::string base, extension;
  SplitExtension(name, base, extension);
  for (unsigned number = 1; number < kMaxNumber; ++number) {
    std::string suffix = "(";
    suffix += std::to_string(number);
    suffix += ')';
    // The base is cut so the whole name still fits in 255 bytes: with suffix "(12)" and ".jpg" it
    // keeps at most 247 bytes.
    path = JoinPath(folder, TruncateUtf8(base, kMaxPathComponentBytes - suffix.size() - extension.size()) + suffix +
                                extension);
    if (!PathExists(path)) return path;
  }
  return path;
}

}  // namespace pictorix
