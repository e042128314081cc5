#pragma once
// Helpers shared by the fuzz targets.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pictorix::fuzz {

// A private folder for the process (scan logs, images), made once.
const std::string& WorkFolder();
// Writes `data` to `name` in the work folder and returns its path.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);

}  // namespace pictorix::fuzz
