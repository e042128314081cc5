#pragma once
// Diagnostics for faults the program recovers from on its own (a damaged
// record passed over, a buffer the sweep could not use, a checkpoint that
// could not be written): one line each on standard error, tagged with the
// part of the program that met it. Off by default; `--verbose` of the
// command-line program and a setting of the desktop program switch it on.
// When off, a trace costs one relaxed atomic load and builds no text.
//
// Separately, a failure that becomes an operation's result can leave a
// detail behind (NoteFailure): the front ends show it under the status text.
#include <atomic>
#include <string>
#include <string_view>
#include <utility>

namespace pictorix {

namespace trace_detail {
extern std::atomic<bool> enabled;
}  // namespace trace_detail

void SetTraceEnabled(bool enabled);
inline bool TraceEnabled() { return trace_detail::enabled.load(std::memory_order_relaxed); }

// Writes "pictorix: [component] text" as one line to standard error; lines
// of several threads never interleave.
void TraceLine(std::string_view component, std::string_view text);

// A trace whose text is built only when tracing is on:
//   Trace("ntfs", [&] { return "record " + std::to_string(n) + " skipped"; });
template <typename MakeText>
void Trace(std::string_view component, MakeText&& makeText) {
  if (TraceEnabled()) TraceLine(component, std::forward<MakeText>(makeText)());
}
inline void Trace(std::string_view component, const char* text) {
  if (TraceEnabled()) TraceLine(component, text);
}

// Remembers `detail` as the reason of the failure `status` that is being
// returned (the latest one wins) and traces it. Call only where a failure
// leaves an operation, never once per sector: the text is always built.
void NoteFailure(std::string_view component, int status, std::string detail);
// The detail of the latest failure noted with `status`; "" when none was.
std::string FailureDetail(int status);
// Forgets the noted failure (before an operation whose result is shown).
void ClearFailureDetail();

}  // namespace pictorix
