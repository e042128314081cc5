#pragma once

namespace pictorix {

// True when standard input is a terminal a person can answer questions on.
bool IsInteractiveInput();

// True when standard error is a terminal, where a progress line can be
// redrawn in place.
bool IsTerminalError();

// Columns of the terminal on standard error; 80 when it tells none.
int TerminalErrorColumns();

}  // namespace pictorix
