/*
 * Gives drive numbers by listing /sys/block, keeping recognised whole-disk names and sorting them
 * with DiskNameLess, so a number is an index into a list rebuilt on each lookup. Image files get
 * numbers from kFirstImageDrive upward, from a mutex-guarded list that only grows, so their
 * numbers stay fixed for the run. DrivePathFromNumber and DriveNumberFromPath check both the image
 * list and the disk list.
 */
#include "platform/DriveMap.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace pictorix {
namespace {

// Position of a disk's family in the drive order; -1 for devices that are
// never listed.
int FamilyRank(std::string_view name) {
  // The array's order is the drive order, and the index found is the rank.
  static constexpr std::string_view kFamilies[] = {"sd", "nvme", "mmcblk", "vd", "hd", "xvd", "loop"};
  for (size_t i = 0; i < std::size(kFamilies); ++i) {
    // The name must be longer than the family prefix, so a bare "sd" gets -1.
    if (name.substr(0, kFamilies[i].size()) == kFamilies[i] && name.size() > kFamilies[i].size()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Compares names so that embedded numbers sort by value ("loop2" < "loop10").
bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Digit runs are compared by value: leading zeros are stripped, then the longer run is larger,
    // then equal lengths compare as text. "loop2" against "loop10" compares "2" with "10" and
    // finds it shorter, so it sorts first.
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t si = i, sj = j;
      while (i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]))) ++i;
      while (j < b.size() && std::isdigit(static_cast<unsigned char>(b[j]))) ++j;
      std::string_view na = a.substr(si, i - si), nb = b.substr(sj, j - sj);
      while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      // Equal numbers, such as "01" and "1", continue the comparison after both runs.
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  // When one name runs out, the one with less left sorts first; equal names give false.
  return a.size() - i < b.size() - j;
}

bool IsListedDisk(const std::filesystem::path& sysEntry, const std::string& name) {
  int rank = FamilyRank(name);
  if (rank < 0) return false;
  // A controller name such as "nvme0" has no 'n' after position 4, so only namespace names like
  // "nvme0n1" are listed.
  if (name.rfind("nvme", 0) == 0 && name.find('n', 4) == std::string::npos) return false;
  if (name.rfind("loop", 0) == 0) {
    std::error_code error;
    // A loop device counts only when it has a backing file, that is, when it is attached.
    return std::filesystem::exists(sysEntry / "loop" / "backing_file", error);
  }
  return true;
}

}  // namespace

bool DiskNameLess(const std::string& a, const std::string& b) {
  int ra = FamilyRank(a), rb = FamilyRank(b);
  if (ra != rb) return ra < rb;
  // "sdz" before "sdaa": shorter letter runs first, as the kernel names them.
  if (a.size() != b.size() && ra == 0) return a.size() < b.size();
  return NaturalLess(a, b);
}

std::vector<std::string> ListWholeDisks() {
  std::vector<std::string> disks;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/block", error)) {
    std::string name = entry.path().filename().string();
    if (IsListedDisk(entry.path(), name)) disks.push_back(name);
  }
  std::sort(disks.begin(), disks.end(), DiskNameLess);
  return disks;
}

namespace {

std::mutex imageDrivesLock;
std::vector<std::string>& ImageDrives() {
  static std::vector<std::string> drives;
  return drives;
}

}  // namespace

int RegisterImageDrive(const std::string& path) {
  std::lock_guard<std::mutex> guard(imageDrivesLock);
  auto& drives = ImageDrives();
  auto found = std::find(drives.begin(), drives.end(), path);
  // A new path is appended and a known one keeps its index; nothing is ever removed, so a path's
  // number never changes during the run.
  if (found == drives.end()) found = drives.insert(drives.end(), path);
  // The third distinct path registered gets 1002.
  return kFirstImageDrive + static_cast<int>(found - drives.begin());
}

std::string DrivePathFromNumber(int number) {
  // Image numbers are handled first, before the negative-number test.
  if (number >= kFirstImageDrive) {
    std::lock_guard<std::mutex> guard(imageDrivesLock);
    const auto& drives = ImageDrives();
    const auto index = static_cast<size_t>(number - kFirstImageDrive);
    return index < drives.size() ? drives[index] : std::string();
  }
  if (number < 0) return {};
  // The disk list is rebuilt on each call, so a number can name a different disk after disks are
  // added or removed.
  auto disks = ListWholeDisks();
  if (static_cast<size_t>(number) >= disks.size()) return {};
  return "/dev/" + disks[static_cast<size_t>(number)];
}

int DriveNumberFromPath(const std::string& path) {
  {
    std::lock_guard<std::mutex> guard(imageDrivesLock);
    const auto& drives = ImageDrives();
    auto found = std::find(drives.begin(), drives.end(), path);
    if (found != drives.end()) return kFirstImageDrive + static_cast<int>(found - drives.begin());
  }
  std::string name = path;
  // A leading "/dev/" is stripped, so "/dev/sdb" and "sdb" find the same drive.
  if (name.rfind("/dev/", 0) == 0) name = name.substr(5);
  auto disks = ListWholeDisks();
  auto found = std::find(disks.begin(), disks.end(), name);
  return found == disks.end() ? -1 : static_cast<int>(found - disks.begin());
}

}  // namespace pictorix
