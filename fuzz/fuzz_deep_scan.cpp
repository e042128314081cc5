// A whole deep scan of an image made of the input: the quick engine of
// whatever file system it holds, the deep FAT and NTFS searches and the
// carver over every sector, then listing, search and a preview of each file.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "deepscan/CProfessionalRecovery.h"
#include "engine/ScanHistory.h"

using namespace pictorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16384) return 0;  // the factory needs 16 KiB to classify
  fuzz::WorkFolder();
  const std::string image = fuzz::WriteInput("deep.img", data, size);
  CProfessionalRecovery engine;
  if (engine.OpenImage(image, 1001) != 0) return 0;
  engine.DiscardResumeEntry();
  engine.Scan("");
  fuzz::ExerciseFindings(engine);
  return 0;
}
