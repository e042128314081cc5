#pragma once
// Folders and whole-file operations on the local file system. Paths are UTF-8
// with "/" separators. Every call returns a status code (platform/Status.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pictorix {

// Longest path, in bytes, the platform opens (PATH_MAX less its terminator).
inline constexpr size_t kMaxPathBytes = 4095;

bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsBlockDevicePath(const std::string& path);
bool IsRegularFilePath(const std::string& path);
// Creates the folder and every missing parent; kErrorAlreadyExists when it
// was already there as a folder.
int CreateDirectories(const std::string& path);
// Creates the folder and every missing parent; success when it is there already.
int EnsureDirectory(const std::string& path);
// Deletes a file or a folder with everything in it; success when missing.
int RemoveTree(const std::string& path);
int RemoveFile(const std::string& path);
// Renames, replacing an existing destination file.
int RenameFile(const std::string& from, const std::string& to);
// Renames without ever replacing: kErrorAlreadyExists when `to` is taken.
int RenameNoReplace(const std::string& from, const std::string& to);
// Replaces the whole content of `path` safely: `bytes` go to `tempPath`
// (default: path + ".tmp"), reach the disk, and the temp file is renamed over
// `path` in one step, so readers see the old or the new content, never a mix.
int ReplaceFileContents(const std::string& path, std::string_view bytes, const std::string& tempPath = "");
// Names of the entries of a folder, in no particular order.
int ListFolder(const std::string& path, std::vector<std::string>& names);
// Last-write time of a file as a FILETIME (100 ns units since 1601).
int GetLastWriteFileTime(const std::string& path, uint64_t& fileTime);
// Size and last write time (FILETIME) of a file, to tell whether it changed.
int GetFileSizeAndTime(const std::string& path, uint64_t& size, uint64_t& fileTime);
// Sets the last-access and last-modification times of a file or folder
// (seconds and nanoseconds since 1970, UTC); a symbolic link itself, never
// what it points to.
int SetPathTimes(const std::string& path, int64_t accessSeconds, int64_t accessNanoseconds, int64_t modifiedSeconds,
                 int64_t modifiedNanoseconds);
// Free and total bytes of the file system holding `path`.
int GetFreeSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes);
// Device number of the file system holding `path` (or of the device itself).
int GetDeviceIdOfPath(const std::string& path, uint64_t& id);

// Joins two path parts with exactly one "/" between them.
std::string JoinPath(const std::string& folder, const std::string& name);

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share.
std::string UserDataFolder();
// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
std::string UserConfigFolder();
// The folder that holds the running program.
std::string ProgramFolder();

}  // namespace pictorix
