/*
 * Tests the process-wide disk access broker hook. Each test installs a broker with
 * SetDiskAccessBroker, opens a device path through OpenThroughDiskAccessBroker, and counts how
 * often the broker is asked. The tests check that a writable descriptor is refused, that
 * NoDiskAccessPrompt stops new questions but still reuses an earlier answer, and what
 * DiskAccessAdvice says. The fixture makes a scratch file holding "sector" for the fake broker to
 * open, and removes the broker after each test. Two more tests cover the UDisks broker: an
 * unreachable system bus, and how device paths become object paths.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/DiskAccessBroker.h"
#include "platform/UDisksBroker.h"

namespace pictorix {
namespace {

// Answers with a descriptor of a scratch file, opened with the given flags.
class FileBroker : public DiskAccessBroker {
 public:
  FileBroker(std::string path, int flags, int* calls) : path_(std::move(path)), flags_(flags), calls_(calls) {}
  // Ignores the device path and counts each call through the caller's counter. The outcome is
  // kOpened even when open fails, which leaves fd at -1.
  BrokerResult OpenReadOnly(const std::string&) override {
    ++*calls_;
    return BrokerResult{BrokerOutcome::kOpened, ::open(path_.c_str(), flags_ | O_CLOEXEC), ""};
  }

 private:
  std::string path_;
  int flags_;
  int* calls_;
};

class DiskAccessBrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/pictorix-broker-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "sector", 6), 6);
    ::close(fd);
    path_ = name;
  }
  void TearDown() override {
    // The broker is global, so it is cleared after every test; the test without a broker relies on
    // this.
    SetDiskAccessBroker(nullptr);
    ::unlink(path_.c_str());
  }
  std::string path_;
};

TEST_F(DiskAccessBrokerTest, HandsOverAReadOnlyDescriptorAndAsksOncePerDevice) {
  int calls = 0;
  SetDiskAccessBroker(std::make_unique<FileBroker>(path_, O_RDONLY, &calls));
  for (int round = 0; round < 2; ++round) {
    const int fd = OpenThroughDiskAccessBroker("/dev/sdz");
    ASSERT_GE(fd, 0);
    char bytes[6] = {};
    EXPECT_EQ(::pread(fd, bytes, sizeof bytes, 0), 6);
    EXPECT_EQ(std::string(bytes, sizeof bytes), "sector");
    EXPECT_LT(::pwrite(fd, "x", 1, 0), 0);  // the descriptor cannot write
    ::close(fd);
  }
  // Two opens of one device but only one question: the second round is served from the answer
  // already given for /dev/sdz.
  EXPECT_EQ(calls, 1);
}

TEST_F(DiskAccessBrokerTest, ListingDoesNotAskButUsesWhatWasAnswered) {
  int calls = 0;
  SetDiskAccessBroker(std::make_unique<FileBroker>(path_, O_RDONLY, &calls));
  {
    NoDiskAccessPrompt noPrompt;
    // Inside a NoDiskAccessPrompt scope, a device that was never answered gives -1 and the broker
    // is not called.
    EXPECT_EQ(OpenThroughDiskAccessBroker("/dev/fake0"), -1);
    EXPECT_EQ(calls, 0);
  }
  const int fd = OpenThroughDiskAccessBroker("/dev/fake0");
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(calls, 1);
  // This guard lives to the end of the test, yet the earlier answer for /dev/fake0 is still handed
  // out under it.
  NoDiskAccessPrompt noPrompt;
  const int again = OpenThroughDiskAccessBroker("/dev/fake0");  // answered before: no prompt needed
  EXPECT_GE(again, 0);
  if (again >= 0) ::close(again);
  EXPECT_EQ(calls, 1);
}

TEST_F(DiskAccessBrokerTest, RefusesADescriptorThatCouldWrite) {
  int calls = 0;
  SetDiskAccessBroker(std::make_unique<FileBroker>(path_, O_RDWR, &calls));
  // The fake broker hands back an O_RDWR descriptor, which must be refused, and the advice for
  // that device must give the reason.
  EXPECT_LT(OpenThroughDiskAccessBroker("/dev/sdz"), 0);
  EXPECT_NE(DiskAccessAdvice("/dev/sdz").find("not read-only"), std::string::npos);
}

TEST_F(DiskAccessBrokerTest, WithoutABrokerNothingIsAskedAndTheAdviceSaysSo) {
  EXPECT_LT(OpenThroughDiskAccessBroker("/dev/sdz"), 0);
  const std::string advice = DiskAccessAdvice("/dev/sdz");
  EXPECT_NE(advice.find("was not asked"), std::string::npos);
  EXPECT_NE(advice.find("disk group"), std::string::npos);
  EXPECT_NE(advice.find("pictorix-cli image /dev/sdz"), std::string::npos);
}

TEST(UDisksBrokerTest, NoSystemBusIsNoServiceWithoutWaiting) {
  const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::string previous = saved ? saved : "";
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pictorix-bus", 1);
  const BrokerResult result = UDisksBroker().OpenReadOnly("/dev/sdz");
  // The variable is restored before the checks, so a failing expectation cannot leave the bogus
  // bus address behind for later tests.
  if (saved) ::setenv("DBUS_SYSTEM_BUS_ADDRESS", previous.c_str(), 1); else ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_EQ(result.outcome, BrokerOutcome::kNoService);
  EXPECT_LT(result.fd, 0);
}

TEST(UDisksBrokerTest, ObjectPathsNameTheKernelDeviceAsUDisksDoes) {
  const struct {
    const char* device;
    const char* path;
  } cases[] = {
      {"/nonexistent/sdb", "/org/freedesktop/UDisks2/block_devices/sdb"},
      {"/nonexistent/mmcblk0p1", "/org/freedesktop/UDisks2/block_devices/mmcblk0p1"},
      {"/nonexistent/dm-0", "/org/freedesktop/UDisks2/block_devices/dm_2d0"},
  };
  // Only the last path component counts, and a hyphen is written as _2d, so dm-0 becomes dm_2d0.
  for (const auto& item : cases) EXPECT_EQ(UDisksBroker::ObjectPathFor(item.device), item.path) << item.device;
}

}  // namespace
}  // namespace pictorix
