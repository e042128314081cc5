#pragma once
// Names read from a disk become single, harmless path components before
// anything is created under a destination folder: whatever a damaged or
// hostile volume holds ("/", "..", control characters, over-long names), a
// recovered file lands inside the folder the user chose.
#include <string>
#include <string_view>

namespace pictorix {

// Longest file name the local file system takes, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// `name` as one path component: "/", "\" and control characters become "_",
// "", "." and ".." become "_", "_." and "_..", and a name longer than 255
// bytes is cut at a character boundary, keeping a short extension.
std::string MakeSafeFileName(std::string_view name);

// True when MakeSafeFileName would change `name`.
bool NeedsSafeFileName(std::string_view name);

// `folder`/`name`, or, when that exists, "name(1).ext", "name(2).ext", ...
// the first path that does not exist yet. `name` must be safe already.
std::string UniquePathInFolder(const std::string& folder, const std::string& name);

}  // namespace pictorix
