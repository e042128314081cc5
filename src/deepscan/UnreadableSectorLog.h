#pragma once
// The sectors a deep scan could not read, kept beside its scan logs in a
// small text file (the record layouts of the logs stay as they are): one
// line per stretch, "0x<offset> 0x<length> -" for unreadable bytes of the
// target and "... ?" for stretches passed over and not yet read again.
#include <string>

#include "disk/ByteRanges.h"

namespace pictorix {

inline constexpr char kUnreadableSectorLogName[] = "UnreadableSectors.map";

// Writes (or, when both are empty, removes) the file in `jobFolder`.
int SaveUnreadableSectors(const std::string& jobFolder, const std::string& target, const ByteRanges& unreadable,
                          const ByteRanges& passedOver);
// Reads the file; both lists stay empty when there is none or it is damaged.
void LoadUnreadableSectors(const std::string& jobFolder, ByteRanges& unreadable, ByteRanges& passedOver);

}  // namespace pictorix
