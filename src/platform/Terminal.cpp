#include "platform/Terminal.h"

#include <unistd.h>

namespace pictorix {

bool IsInteractiveInput() { return ::isatty(STDIN_FILENO) != 0; }

}  // namespace pictorix
