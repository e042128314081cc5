/*
 * Test helpers: a temporary directory removed with its contents, paths into the fixture and source
 * trees, and whole-file reads and writes. There is also a shell command runner that captures
 * output, a root check, and a loop device attached with losetup and detached again.
 */
#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace pictorix::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pictorix-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the name is read from pattern after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // The error_code form of remove_all keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, error);
}

std::string FixturePath(const std::string& name) { return std::string(PICTORIX_FIXTURE_DIR) + "/" + name; }

std::string SourcePath(const std::string& relative) { return std::string(PICTORIX_SOURCE_DIR) + "/" + relative; }

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

int RunCommand(const std::string& command, std::string* output) {
  // Standard error is merged into the captured output.
  std::string full = command + " 2>&1";
  FILE* pipe = ::popen(full.c_str(), "r");
  if (pipe == nullptr) return -1;
  char chunk[4096];
  std::string text;
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  int status = ::pclose(pipe);
  if (output != nullptr) *output = text;
  // Returns -1 if popen fails or the command did not exit normally; otherwise returns its exit
  // status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsRoot() { return ::geteuid() == 0; }

LoopDevice::LoopDevice(const std::string& image, bool readOnly, bool partitions) {
  std::string output;
  std::string command = "losetup --find --show ";
  if (readOnly) command += "--read-only ";
  if (partitions) command += "--partscan ";
  int status = RunCommand(command + "'" + image + "'", &output);
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  // losetup --show prints the device it chose. Success needs exit status 0 and output that starts
  // with /dev/loop; otherwise the output becomes the error text.
  if (status != 0 || output.rfind("/dev/loop", 0) != 0) {
    error_ = output.empty() ? "losetup failed" : output;
    return;
  }
  path_ = output;
  if (!partitions) return;
  // Containers often lack udev: ask the kernel for the partitions and make
  // the missing device nodes from the numbers sysfs gives.
  RunCommand("partx --add " + path_);
  // Strips "/dev/", so /dev/loop3 becomes loop3, whose partitions are looked up as loop3p1 to
  // loop3p16.
  const std::string name = path_.substr(5);
  for (int number = 1; number <= 16; ++number) {
    const std::string part = name + "p" + std::to_string(number);
    std::ifstream devFile("/sys/block/" + name + "/" + part + "/dev");
    std::string majorMinor;
    // Each sysfs dev file holds "major:minor". Partitions without that file, nodes that already
    // exist and values without a colon are skipped.
    if (!(devFile >> majorMinor)) continue;
    const std::string node = "/dev/" + part;
    if (std::filesystem::exists(node)) continue;
    const size_t colon = majorMinor.find(':');
    if (colon == std::string::npos) continue;
    if (RunCommand("mknod " + node + " b " + majorMinor.substr(0, colon) + " " + majorMinor.substr(colon + 1)) == 0) {
      // Only nodes made here are recorded, so the destructor removes nothing it did not create.
      madeNodes_.push_back(node);
    }
  }
}

LoopDevice::~LoopDevice() {
  for (const std::string& node : madeNodes_) ::unlink(node.c_str());
  // Nodes are removed before the device is detached. A failed attach leaves path_ empty, so there
  // is nothing to detach.
  if (!path_.empty()) RunCommand("losetup --detach " + path_);
}

}  // namespace pictorix::test
