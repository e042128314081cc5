// A failing disk for the fault tests: a FUSE file system that serves one
// image file as "disk.img" with sectors that cannot be read, slow failing
// reads, and a switch that makes the file vanish after a number of reads.
// Every read of disk.img is logged; "reads" holds the log as text
// ("<offset> <length> <ok|bad|gone>" per line).
//
//   faulty_image_fs IMAGE MOUNTPOINT [--bad SECTOR[+COUNT]]... [--bad-delay-ms N]
//                   [--vanish-after READS]
//
// Sectors are 512 bytes. Runs in the foreground until unmounted. Every file
// is opened for direct I/O, so the kernel passes each read on as it is
// asked (a loop device above reads just the sectors it was asked for).
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Config {
  int imageFd = -1;
  off_t imageSize = 0;
  std::set<uint64_t> bad;  // 512-byte sectors
  int badDelayMs = 0;
  long vanishAfter = -1;
};

Config config;
std::mutex lock;
std::string readLog;
long readCount = 0;

constexpr const char* kDisk = "/disk.img";
constexpr const char* kLog = "/reads";

bool TouchesBad(uint64_t offset, uint64_t length) {
  if (length == 0) return false;
  auto it = config.bad.lower_bound(offset / 512);
  return it != config.bad.end() && *it * 512 < offset + length;
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
  cfg->direct_io = 1;
  cfg->kernel_cache = 0;
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  return nullptr;
}

bool Vanished() { return config.vanishAfter >= 0 && readCount >= config.vanishAfter; }

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  std::memset(st, 0, sizeof *st);
  const std::lock_guard<std::mutex> guard(lock);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, kDisk) == 0) {
    if (Vanished()) return -ENOTCONN;
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = config.imageSize;
    return 0;
  }
  if (std::strcmp(path, kLog) == 0) {
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(readLog.size());
    return 0;
  }
  return -ENOENT;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, kDisk + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buffer, kLog + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  if (std::strcmp(path, kDisk) != 0 && std::strcmp(path, kLog) != 0) return -ENOENT;
  const std::lock_guard<std::mutex> guard(lock);
  if (std::strcmp(path, kDisk) == 0 && Vanished()) return -ENOTCONN;
  fi->direct_io = 1;
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
  if (std::strcmp(path, kLog) == 0) {
    const std::lock_guard<std::mutex> guard(lock);
    if (offset >= static_cast<off_t>(readLog.size())) return 0;
    const size_t n = std::min(size, readLog.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, readLog.data() + offset, n);
    return static_cast<int>(n);
  }
  if (std::strcmp(path, kDisk) != 0) return -ENOENT;
  const char* outcome = "ok";
  int result = 0;
  bool delay = false;
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (Vanished()) {
      outcome = "gone";
      result = -ENOTCONN;
    } else if (TouchesBad(static_cast<uint64_t>(offset), size)) {
      outcome = "bad";
      result = -EIO;
      delay = true;
    }
    ++readCount;
    readLog += std::to_string(offset) + " " + std::to_string(size) + " " + outcome + "\n";
  }
  if (delay && config.badDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(config.badDelayMs));
  if (result != 0) return result;
  ssize_t n = ::pread(config.imageFd, buffer, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Usage() {
  std::fprintf(stderr,
               "usage: faulty_image_fs IMAGE MOUNTPOINT [--bad SECTOR[+COUNT]]... [--bad-delay-ms N] "
               "[--vanish-after READS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  config.imageFd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (config.imageFd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  struct stat info {};
  if (::fstat(config.imageFd, &info) != 0) return 1;
  config.imageSize = info.st_size;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (option == "--bad") {
      const size_t plus = value.find('+');
      const uint64_t first = std::strtoull(value.c_str(), nullptr, 0);
      const uint64_t count = plus == std::string::npos ? 1 : std::strtoull(value.c_str() + plus + 1, nullptr, 0);
      for (uint64_t s = first; s < first + count; ++s) config.bad.insert(s);
    } else if (option == "--bad-delay-ms") {
      config.badDelayMs = std::atoi(value.c_str());
    } else if (option == "--vanish-after") {
      config.vanishAfter = std::atol(value.c_str());
    } else {
      return Usage();
    }
  }
  fuse_operations operations {};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.read = Read;
  std::vector<char*> fuseArgs = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"),
                                 const_cast<char*>("-o"), const_cast<char*>("ro,fsname=faultyimage"), argv[2]};
  return fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &operations, nullptr);
}
