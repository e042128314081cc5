#pragma once
// After a fatal signal the program leaves a crash file in the working
// folder, named after the local time "YYYY-MM-DD-hh-mm-ss-ms.dmp" (the
// milliseconds without leading zeros, as "%02d" gives them), holding the
// signal and a backtrace, and then ends as the signal would end it.
#include <ctime>
#include <string>

namespace pictorix::app {

void InstallCrashHandler();
// The crash file's name for a moment (exposed for tests).
std::string CrashFileName(const std::tm& local, int milliseconds);

}  // namespace pictorix::app
