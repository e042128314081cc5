#pragma once
// Helpers shared by the fuzz targets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/IFileRecoveryParse.h"

namespace pictorix::fuzz {

// A private folder for the process (scan logs, images), made once.
const std::string& WorkFolder();
// Writes `data` to `name` in the work folder and returns its path.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);

// Uses what an engine found the way the program does, within fixed bounds:
// the free ranges, the tree folder by folder with each record's path and
// count, a preview of each file, a recovery of every fourth file into
// `recoverInto` (none when empty), and a search by extensions.
void ExerciseFindings(IFileRecoveryParse& engine, const std::string& recoverInto = "");

}  // namespace pictorix::fuzz
