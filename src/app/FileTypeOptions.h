#pragma once
// The options of the file-type page: per category ("FileTypePhoto",
// "FileTypeAudio", "FileTypeVideo") the extensions a user can choose, each
// option naming one extension or several joined by "|".
#include <span>
#include <string>
#include <vector>

namespace pictorix::app {

enum class TypeGroup { kPhoto = 0, kAudio = 1, kVideo = 2 };
inline constexpr int kTypeGroupCount = 3;

struct FileTypeOption {
  TypeGroup group;
  const char* extensions;  // "jpg|jpeg"
  const char* caption;     // "JPG"
};

std::span<const FileTypeOption> FileTypeOptions();
// The extensions an option stands for.
std::vector<std::string> OptionExtensions(const FileTypeOption& option);
// The option that holds `extension` (lower case), or -1.
int OptionOfExtension(const std::string& extension);

}  // namespace pictorix::app
