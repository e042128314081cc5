/*
 * Keeps the process-wide trace switch and writes trace lines to standard error under one mutex. A
 * second mutex guards the single latest noted failure, which FailureDetail hands back only for a
 * matching status.
 */
#include "platform/Trace.h"

#include <cstdio>
#include <mutex>

namespace pictorix {

namespace trace_detail {
// Relaxed order suffices because the flag guards no other data.
std::atomic<bool> enabled{false};
}  // namespace trace_detail

namespace {

std::mutex& OutputMutex() {
  static std::mutex mutex;
  return mutex;
}

struct NotedFailure {
  std::mutex mutex;
  int status = 0;
  std::string detail;
};

NotedFailure& LastFailure() {
  static NotedFailure failure;
  return failure;
}

}  // namespace

void SetTraceEnabled(bool enabled) { trace_detail::enabled.store(enabled, std::memory_order_relaxed); }

void TraceLine(std::string_view component, std::string_view text) {
  std::string line = "pictorix: [";
  line.append(component);
  line += "] ";
  line.append(text);
  line += '\n';
  const std::lock_guard<std::mutex> lock(OutputMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void NoteFailure(std::string_view component, int status, std::string detail) {
  // Traces before the move below, since the lambda reads detail by reference.
  Trace(component, [&] { return detail; });
  NotedFailure& failure = LastFailure();
  const std::lock_guard<std::mutex> lock(failure.mutex);
  failure.status = status;
  failure.detail = std::move(detail);
}

std::string FailureDetail(int status) {
  NotedFailure& failure = LastFailure();
  const std::lock_guard<std::mutex> lock(failure.mutex);
  // Status 0 never matches, so a success never picks up a stale detail.
  return status != 0 && failure.status == status ? failure.detail : std::string();
}

void ClearFailureDetail() {
  NotedFailure& failure = LastFailure();
  const std::lock_guard<std::mutex> lock(failure.mutex);
  failure.status = 0;
  failure.detail.clear();
}

}  // namespace pictorix
