#pragma once
// Helpers shared by the test programs: temporary folders, fixture images,
// whole-file reads and writes, shell commands and loop devices.
#include <cstdint>
#include <string>
#include <vector>

namespace pictorix::test {

// A fresh folder under the system's temp folder, removed with everything in
// it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Path of a fixture built by tests/fixtures/build-all.sh.
std::string FixturePath(const std::string& name);
// Path of a file in the source tree.
std::string SourcePath(const std::string& relative);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a shell command; returns its exit status and fills `output` with its
// standard output and error.
int RunCommand(const std::string& command, std::string* output = nullptr);

bool IsRoot();

// A loop device attached to an image for the object's lifetime; with
// `partitions`, its partitions get device nodes (<path>p1, ...) even where no
// udev creates them. Path() is empty when attaching failed (see Error()).
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image, bool readOnly = true, bool partitions = false);
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
  std::vector<std::string> madeNodes_;  // partition device nodes this object created
};

// Runs a shell command (unmounting, detaching) when the object goes away,
// whatever the test's outcome.
class CommandOnExit {
 public:
  explicit CommandOnExit(std::string command) : command_(std::move(command)) {}
  ~CommandOnExit() {
    if (!command_.empty()) RunCommand(command_);
  }
  CommandOnExit(const CommandOnExit&) = delete;
  CommandOnExit& operator=(const CommandOnExit&) = delete;

 private:
  std::string command_;
};

}  // namespace pictorix::test

// Skips the current test with a printed reason unless it runs as root.
#define PICTORIX_REQUIRE_ROOT()                                                   \
  do {                                                                            \
    if (!::pictorix::test::IsRoot()) GTEST_SKIP() << "needs root for loop devices"; \
  } while (0)
