// A quick FAT scan, listing, paths and a preview of an image made of the input.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "fat/CFastFatRecovery.h"

using namespace pictorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string image = fuzz::WriteInput("fat.img", data, size);
  CFastFatRecovery engine;
  if (engine.OpenImage(image, u'F') != 0) return 0;
  if (engine.Scan("") != 0) return 0;
  engine.LoadVolumeBitmap();
  fuzz::ExerciseFindings(engine);
  return 0;
}
