#pragma once
// Changing one key of a profile (INI) file, as WritePrivateProfileString
// does: the first section of that name and its first line with that key
// (names compared ignoring case) get the new value; a missing key is added
// at the end of its section and a missing section at the end of the file.
// Every other line stays byte for byte, and so do the file's encoding
// (UTF-8 with or without byte-order mark, UTF-16) and its line ends.
#include <string>
#include <string_view>

namespace pictorix {

// The text of a file after the change; `text` is UTF-8 without byte-order
// mark. New lines end as the file's lines do ("\r\n" when it has any).
std::string SetProfileStringInText(std::string_view text, std::string_view section, std::string_view key,
                                   std::string_view value);

// Sets the key in the file at `path`, creating the file when missing (its
// folder must exist). Names and values that would break the file's lines
// (line breaks, NUL, "=" or a leading ";" or "[" in a key, "]" in a
// section) give kErrorInvalidParameter; a file larger than the read cap
// (kMaxProfileFileBytes), before or after the change, gives
// kErrorFileTooLarge and stays as it is.
int WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view value);

}  // namespace pictorix
