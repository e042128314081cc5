// The trace facility: silent and cheap when off, one tagged line per trace
// when on, whole lines from many threads, and the detail a failure leaves.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix {
namespace {

// Turns tracing back off when a test ends, even one cut short by a failed ASSERT, because the
// first test expects tracing to be off by default.
struct TraceOff {
  ~TraceOff() { SetTraceEnabled(false); }
};

// Splits captured output into lines, without their newlines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(Trace, OffByDefaultBuildsNoTextAndWritesNothing) {
  ASSERT_FALSE(TraceEnabled());
  bool built = false;
  testing::internal::CaptureStderr();
  // With tracing off the lambda is never called, so no text is built.
  Trace("ntfs", [&] {
    built = true;
    return std::string("never");
  });
  Trace("ntfs", "never either");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(built);
}

TEST(Trace, WhenOnWritesOneTaggedLine) {
  TraceOff off;
  SetTraceEnabled(true);
  testing::internal::CaptureStderr();
  Trace("deep scan", [] { return "sectors 8 to 15 passed over: bad_alloc"; });
  Trace("carve", "one more");
  // Each trace is written to standard error as "pictorix: [tag] text" followed by a newline.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "pictorix: [deep scan] sectors 8 to 15 passed over: bad_alloc\npictorix: [carve] one more\n");
}

TEST(Trace, LinesOfManyThreadsStayWhole) {
  TraceOff off;
  SetTraceEnabled(true);
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 200;
  const std::string text(300, 'x');
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&text, t] {
      // 8 threads each write 200 lines of 300 x's. Interleaved writes would break either the line
      // count or the start and end checks below.
      for (int i = 0; i < kLinesEach; ++i) Trace("t" + std::to_string(t), [&] { return text; });
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), size_t{kThreads} * kLinesEach);
  for (const std::string& line : lines) {
    ASSERT_EQ(line.rfind("pictorix: [t", 0), 0u) << line;
    ASSERT_EQ(line.substr(line.size() - text.size()), text) << line;
  }
}

TEST(Trace, FailureDetailBelongsToItsStatusAndIsForgotten) {
  ClearFailureDetail();
  EXPECT_EQ(FailureDetail(kErrorDiskFull), "");
  testing::internal::CaptureStderr();
  // The detail is kept against kErrorDiskFull, and nothing is printed while tracing is off.
  NoteFailure("scan log", kErrorDiskFull, "writing the scan log '/jobs/1/Fast_0_1'");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // noted, but tracing is off
  EXPECT_EQ(FailureDetail(kErrorDiskFull), "writing the scan log '/jobs/1/Fast_0_1'");
  EXPECT_EQ(FailureDetail(kErrorReadFault), "");  // another failure has no detail
  EXPECT_EQ(FailureDetail(kSuccess), "");
  NoteFailure("scan log", kErrorReadFault, "later");
  // Only the latest noted failure is kept, so the earlier status loses its detail.
  EXPECT_EQ(FailureDetail(kErrorDiskFull), "");  // the latest failure wins
  EXPECT_EQ(FailureDetail(kErrorReadFault), "later");
  ClearFailureDetail();
  EXPECT_EQ(FailureDetail(kErrorReadFault), "");
}

TEST(Trace, NotedFailureIsTracedWhenOn) {
  TraceOff off;
  SetTraceEnabled(true);
  testing::internal::CaptureStderr();
  NoteFailure("scan log", kErrorFileNotFound, "there is no scan log '/jobs/Fast_1'");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "pictorix: [scan log] there is no scan log '/jobs/Fast_1'\n");
  // Clears the noted detail so that it does not reach other tests.
  ClearFailureDetail();
}

}  // namespace
}  // namespace pictorix
