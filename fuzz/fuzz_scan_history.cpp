// Loading the resume history "config" from the input, then using it.
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "engine/ScanHistory.h"

using namespace pictorix;

// The history folder must exist before the input is written into it as its config file;
// ScanHistory then reads that file, and each lookup and GetJobFolder runs over whatever it parsed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fuzz::WorkFolder() + "/history";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  fuzz::WriteInput("history/config", data, size);
  // The callback given to the history answers 0 whatever its arguments.
  ScanHistory history(folder, [](int, uint64_t) { return uint64_t{0}; });
  ResumeEntry entry;
  history.FindByImage("/nonexistent/card.img", entry);
  history.FindByPartition(0, 2048, 100, entry);
  history.GetJobFolder();
  return 0;
}
