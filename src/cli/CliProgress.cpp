/*
 * Shows the progress of long commands on standard error. Show throttles updates, ShowFinal forces
 * the closing state, Print redraws the single terminal line and End closes it. Between calls,
 * lastPercent_, lastText_ and lastWidth_ hold what was shown last, so the same text is never
 * printed twice in a row.
 */
#include "cli/CliProgress.h"

#include <fmt/core.h>

#include <cstdio>

#include "platform/Clock.h"
#include "platform/Terminal.h"

namespace pictorix::cli {

ProgressPrinter::ProgressPrinter(bool enabled)
    : ProgressPrinter(enabled, enabled && IsTerminalError(), enabled ? TerminalErrorColumns() : 80) {}

ProgressPrinter::ProgressPrinter(bool enabled, bool terminal, int columns)
    : enabled_(enabled), terminal_(terminal), columns_(columns < 20 ? 20 : columns) {}

void ProgressPrinter::Show(int percent, const std::string& text) {
  if (!enabled_ || text == lastText_) return;
  if (!terminal_) {
    // Off a terminal, a line is printed on the first call, on a rise of at least kLogStepPercent,
    // or on the first 100. For example, after 10, a 14 is skipped and a 15 is printed.
    const bool step = lastPercent_ < 0 || percent >= lastPercent_ + kLogStepPercent || (percent == 100 && lastPercent_ != 100);
    if (!step) return;
    lastPercent_ = percent;
    lastText_ = text;
    fmt::print(stderr, "{}\n", text);
    std::fflush(stderr);
    return;
  }
  const uint64_t now = TickCountMs();
  if (percent == lastPercent_ && now - lastTick_ < 200) return;
  lastPercent_ = percent;
  lastTick_ = now;
  lastText_ = text;
  Print(text);
}

void ProgressPrinter::ShowFinal(int percent, const std::string& text) {
  if (!enabled_ || text == lastText_) return;
  lastPercent_ = percent;
  lastText_ = text;
  if (terminal_) {
    Print(text);
  } else {
    fmt::print(stderr, "{}\n", text);
    std::fflush(stderr);
  }
}

void ProgressPrinter::Print(const std::string& text) {
  // One column is left free: a line that fills the last column makes some
  // terminals wrap before the carriage return.
  const size_t width = static_cast<size_t>(columns_ - 1);
  const std::string line = text.size() > width ? text.substr(0, width) : text;
  // Spaces pad the line to the previous width, erasing what is left over from a longer earlier
  // line.
  const size_t pad = lastWidth_ > line.size() ? lastWidth_ - line.size() : 0;
  fmt::print(stderr, "\r{}{}", line, std::string(pad, ' '));
  std::fflush(stderr);
  lastWidth_ = line.size();
  drawn_ = true;
}

void ProgressPrinter::End() {
  if (drawn_) fmt::print(stderr, "\n");
  drawn_ = false;
}

}  // namespace pictorix::cli
