/*
 * Builds the message, followed by the detail FailureDetail holds for the status on an indented
 * line, unchanged when there is no detail.
 */
#include "cli/CliDetail.h"

#include "platform/Trace.h"

namespace pictorix::cli {

std::string WithDetail(const std::string& message, int status) {
  const std::string detail = FailureDetail(status);
  return detail.empty() ? message : message + "\n  detail: " + detail;
}

}  // namespace pictorix::cli
