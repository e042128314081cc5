#pragma once

namespace pictorix {

// True when standard input is a terminal a person can answer questions on.
bool IsInteractiveInput();

}  // namespace pictorix
