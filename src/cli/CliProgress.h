#pragma once
// The progress of a long command on standard error. On a terminal one line
// is redrawn in place, cut to the terminal's width; elsewhere (a log file, a
// pipe) a plain line is written every few percent, so that logs stay
// readable.
#include <cstdint>
#include <string>

namespace pictorix::cli {

class ProgressPrinter {
 public:
  // `enabled` false (--quiet, --json) prints nothing at all.
  explicit ProgressPrinter(bool enabled);
  ProgressPrinter(bool enabled, bool terminal, int columns);

  // Shows `text` for `percent`; redraws at most five times a second on a
  // terminal, and off a terminal once per step of kLogStepPercent.
  void Show(int percent, const std::string& text);
  // Shows the closing state whatever was shown last.
  void ShowFinal(int percent, const std::string& text);
  // Ends the progress (a line break after a redrawn line).
  void End();

  static constexpr int kLogStepPercent = 5;

 private:
  void Print(const std::string& line);

  bool enabled_;
  bool terminal_;
  int columns_;
  bool drawn_ = false;
  size_t lastWidth_ = 0;
  std::string lastText_;
  int lastPercent_ = -1;
  uint64_t lastTick_ = 0;
};

}  // namespace pictorix::cli
