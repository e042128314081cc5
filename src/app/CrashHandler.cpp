/*
 * Leaves a crash file after a fatal signal, using only fixed buffers and raw writes inside the
 * handler. InstallCrashHandler must run first: it loads the time zone, warms up backtrace, sets an
 * alternate stack and registers OnFatalSignal for each signal in kFatalSignals. The handler names
 * the file with FormatCrashName and PutNumber, writes a header line and the backtrace, then
 * restores the default action and raises the signal again. CrashFileName gives tests the same
 * naming.
 */
#include "app/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace pictorix::app {
namespace {

// SIGABRT is in the list, so abort() also leaves a crash file.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A stack of its own, so that a stack overflow can still be reported.
alignas(16) char alternateStack[64 * 1024];

// Appends a decimal number, at least `width` digits; no allocation.
char* PutNumber(char* out, long value, int width) {
  // 20 digits hold any unsigned long magnitude, so 24 bytes leave room.
  char digits[24];
  int count = 0;
  // Negating in unsigned arithmetic keeps LONG_MIN usable, since 0UL minus its bit pattern is its
  // magnitude.
  unsigned long rest = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 && count < 20);
  // The sign comes before the zero padding, and the padding counts digits only: -7 with width 2
  // gives "-07".
  if (value < 0) *out++ = '-';
  for (int pad = count; pad < width; ++pad) *out++ = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

// write may take only part of the text, so it loops; on an error or a zero write it stops without
// reporting.
void WriteText(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(fd, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

// Writes name into `out` (at least 40 bytes).
void FormatCrashName(char* out, const std::tm& t, int milliseconds) {
  // The year is not padded; month through milliseconds get at least two digits each, so 7 ms
  // becomes "07" and 345 ms stays "345".
  char* p = PutNumber(out, t.tm_year + 1900, 1);
  const long parts[] = {t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, milliseconds};
  for (long part : parts) {
    *p++ = '-';
    p = PutNumber(p, part, 2);
  }
  // Five bytes, so the terminating NUL is copied with the suffix.
  std::memcpy(p, ".dmp", 5);
}

// CLOCK_REALTIME supplies the milliseconds that a tm lacks; the tm itself comes from localtime_r
// using the zone loaded at install.
void OnFatalSignal(int signal) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  char name[64];
  FormatCrashName(name, local, static_cast<int>(now.tv_nsec / 1000000));
  // The name has no folder, so the file lands in the working folder; if it cannot be opened,
  // nothing is written but the signal still ends the process.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    char line[128];
    char* p = line;
    const char head[] = "Pictorix ended after signal ";
    std::memcpy(p, head, sizeof head - 1);
    p = PutNumber(p + sizeof head - 1, signal, 1);
    *p++ = ' ';
    *p++ = '(';
    // sigabbrev_np gives the name without "SIG", or null for an unknown number, hence the "?"
    // fallback and the prefix added below.
    const char* signalName = sigabbrev_np(signal);
    if (signalName == nullptr) signalName = "?";
    const size_t nameLength = std::strlen(signalName);
    std::memcpy(p, "SIG", 3);
    std::memcpy(p + 3, signalName, nameLength);
    p += 3 + nameLength;
    // The 14 bytes include the NUL, which WriteText needs for its strlen.
    std::memcpy(p, ")\nBacktrace:\n", 14);
    WriteText(fd, line);
    void* frames[128];
    // backtrace_symbols_fd writes each frame straight to the descriptor, with no buffer to
    // allocate.
    const int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  // End as the signal ends a process.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

std::string CrashFileName(const std::tm& local, int milliseconds) {
  char name[64];
  FormatCrashName(name, local, milliseconds);
  return name;
}

// Calling tzset and backtrace here, before any crash, does their first-use work outside the
// handler.
void InstallCrashHandler() {
  ::tzset();
  // backtrace() loads its unwinder on first use; not inside the handler.
  void* warmUp[1];
  ::backtrace(warmUp, 1);
  // Without this stack a stack overflow would leave the handler no room to run.
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  // SA_RESETHAND restores the default action on entry, so a fault inside the handler ends the
  // process instead of re-entering it.
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace pictorix::app
