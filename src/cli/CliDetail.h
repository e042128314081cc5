#pragma once
// The detail a failure left behind (platform/Trace.h), shown on a line of
// its own under the message that names the failure's status.
#include <string>

namespace pictorix::cli {

// `message`, and when the latest failure noted with `status` has a detail,
// "\n  detail: <detail>" after it.
std::string WithDetail(const std::string& message, int status);

}  // namespace pictorix::cli
