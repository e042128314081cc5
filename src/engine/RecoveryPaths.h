#pragma once
// Names read from a disk, made into single harmless path components before
// anything is created under the destination folder the user chose: a
// damaged or hostile volume's names ("/", "..", control characters, names
// too long for the local file system) never lead outside that folder, and a
// second found file of the same name never overwrites the first.
#include <string>
#include <string_view>

namespace pictorix {

// Longest name the local file system takes, in bytes.
inline constexpr size_t kMaxPathComponentBytes = 255;

// `name` as one path component: "/", "\" and control characters become
// "_"; "", "." and ".." become "_", "_." and "_.."; a name longer than 255
// bytes is cut at a character boundary, keeping a short extension.
std::string SafePathComponent(std::string_view name);

// folder/name when that does not exist yet, else the first free of
// folder/"name(1).ext", "name(2).ext", ... `name` must be safe already.
std::string FreeChildPath(const std::string& folder, const std::string& name);

}  // namespace pictorix
