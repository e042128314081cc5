/*
 * Wraps POSIX and std::filesystem calls for paths, folders, renames, file times, free space and
 * the per-user folders, turning errno values and std::error_code into the project's status codes
 * through StatusFromErrno. Most functions that report values clear their outputs first, so a
 * failure leaves zeros. RenameNoReplace and ReplaceFileContents build on the simpler RenameFile
 * and RemoveFile here, and the user folders fall back from environment variables to the home
 * folder.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/FileTime.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace fs = std::filesystem;

namespace pictorix {
namespace {

int StatusFromErrorCode(const std::error_code& error) {
  // An empty error_code means success.
  return error ? StatusFromErrno(error.value()) : kSuccess;
}

std::string HomeFolder() {
  // HOME is used when set and not empty, then the password entry's home folder, then "/tmp".
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/tmp";
}

std::string EnvFolderOr(const char* variable, const char* fallbackUnderHome) {
  // The variable is used only when it holds an absolute path. With XDG_DATA_HOME unset and
  // HOME=/home/u, UserDataFolder gives "/home/u/.local/share".
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  return HomeFolder() + fallbackUnderHome;
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symbolic link counts as existing; the other tests
  // below follow links.
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsBlockDevicePath(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

bool IsRegularFilePath(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int CreateDirectories(const std::string& path) {
  // An existing directory is reported as kErrorAlreadyExists, which EnsureDirectory turns into
  // success.
  if (IsDirectory(path)) return kErrorAlreadyExists;
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return StatusFromErrorCode(error);
  // Success only when the path is a directory afterwards.
  return IsDirectory(path) ? kSuccess : kErrorPathNotFound;
}

int EnsureDirectory(const std::string& path) {
  const int status = CreateDirectories(path);
  return status == kErrorAlreadyExists || status == kErrorFileExists ? kSuccess : status;
}

int RemoveTree(const std::string& path) {
  std::error_code error;
  // remove_all reports no error for a path that does not exist, so removing a missing tree
  // succeeds.
  fs::remove_all(path, error);
  return StatusFromErrorCode(error);
}

int RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return StatusFromErrno(errno);
  return kSuccess;
}

int RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return StatusFromErrno(errno);
  return kSuccess;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  // With RENAME_NOREPLACE the rename fails with EEXIST instead of replacing a taken name.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return kSuccess;
  const int error = errno;
  // Only the errors meaning the flag is unsupported fall through to the fallbacks below.
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return StatusFromErrno(error);
  // File systems without the flag (some FUSE ones): a hard link fails on a
  // taken name; where links are not possible either, look before renaming.
  if (::link(from.c_str(), to.c_str()) == 0) return RemoveFile(from);
  // link fails with EEXIST when the target name is taken.
  if (errno == EEXIST) return kErrorAlreadyExists;
  // Where linking fails for other reasons, the target is checked and a plain rename follows.
  if (PathExists(to)) return kErrorAlreadyExists;
  return RenameFile(from, to);
}

int ReplaceFileContents(const std::string& path, std::string_view bytes, const std::string& tempPath) {
  // Without a given temporary path, the contents go first to "<path>.tmp".
  const std::string temp = tempPath.empty() ? path + ".tmp" : tempPath;
  int status;
  {
    // The file is closed when this scope ends, before the rename below.
    PlatformFile file;
    status = file.Open(temp, FileMode::kWriteCreateTruncate);
    if (status != kSuccess) return status;
    status = file.WriteAt(0, bytes.data(), bytes.size());
    if (status == kSuccess) status = file.Flush();
  }
  // The rename swaps in the new contents in one step; on any failure after the temporary file was
  // opened, it is removed.
  if (status == kSuccess) status = RenameFile(temp, path);
  if (status != kSuccess) RemoveFile(temp);
  return status;
}

int ListFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  std::error_code error;
  fs::directory_iterator it(path, error);
  if (error) return StatusFromErrorCode(error);
  // Errors met while iterating end the listing with their status; names read so far stay in names.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return StatusFromErrorCode(error);
    names.push_back(it->path().filename().string());
  }
  return kSuccess;
}

int GetLastWriteFileTime(const std::string& path, uint64_t& fileTime) {
  fileTime = 0;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return StatusFromErrno(errno);
  fileTime = FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  return kSuccess;
}

int GetFileSizeAndTime(const std::string& path, uint64_t& size, uint64_t& fileTime) {
  size = 0;
  fileTime = 0;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return StatusFromErrno(errno);
  size = static_cast<uint64_t>(info.st_size);
  fileTime = FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  return kSuccess;
}

int SetPathTimes(const std::string& path, int64_t accessSeconds, int64_t accessNanoseconds, int64_t modifiedSeconds,
                 int64_t modifiedNanoseconds) {
  struct timespec times[2] {};
  times[0].tv_sec = static_cast<time_t>(accessSeconds);
  times[0].tv_nsec = static_cast<long>(accessNanoseconds);
  times[1].tv_sec = static_cast<time_t>(modifiedSeconds);
  times[1].tv_nsec = static_cast<long>(modifiedNanoseconds);
  // AT_SYMLINK_NOFOLLOW sets the times of a symbolic link itself, not of its target.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return StatusFromErrno(errno);
  return kSuccess;
}

int GetFreeSpace(const std::string& path, uint64_t& freeBytes, uint64_t& totalBytes) {
  freeBytes = totalBytes = 0;
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return StatusFromErrno(errno);
  // f_bavail counts blocks free to unprivileged users; it is widened to 64 bits before the
  // multiplication.
  freeBytes = uint64_t{info.f_bavail} * info.f_frsize;
  totalBytes = uint64_t{info.f_blocks} * info.f_frsize;
  return kSuccess;
}

int GetDeviceIdOfPath(const std::string& path, uint64_t& id) {
  id = 0;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return StatusFromErrno(errno);
  // A block device node gives the device it stands for (st_rdev); any other path gives the device
  // that holds it (st_dev).
  id = S_ISBLK(info.st_mode) ? info.st_rdev : info.st_dev;
  return kSuccess;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder gives name unchanged. JoinPath("/a//", "/b") gives "/a/b", and JoinPath("/",
  // "b") gives "/b".
  if (folder.empty()) return name;
  std::string joined = folder;
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  size_t start = 0;
  while (start < name.size() && name[start] == '/') ++start;
  // The root folder already ends in '/', so no second slash is added.
  if (joined != "/") joined += '/';
  return joined + name.substr(start);
}

std::string UserDataFolder() { return EnvFolderOr("XDG_DATA_HOME", "/.local/share"); }

std::string UserConfigFolder() { return EnvFolderOr("XDG_CONFIG_HOME", "/.config"); }

std::string ProgramFolder() {
  std::error_code error;
  // The link /proc/self/exe leads to the running program; if it cannot be read, "." is returned.
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return ".";
  return self.parent_path().string();
}

}  // namespace pictorix
