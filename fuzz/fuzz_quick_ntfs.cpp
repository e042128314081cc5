// A quick NTFS scan, listing, paths and previews of an image made of the input.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "ntfs/CFastNtfsRecovery.h"

using namespace pictorix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WorkFolder();
  const std::string image = fuzz::WriteInput("ntfs.img", data, size);
  CFastNtfsRecovery engine;
  if (engine.OpenImage(image, u'N') != 0) return 0;
  if (engine.Scan("") != 0) return 0;
  engine.LoadVolumeBitmap();
  fuzz::ExerciseFindings(engine);
  return 0;
}
