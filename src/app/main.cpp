// pictorix: the desktop program. "pictorix [IMAGE...]" starts with those
// image files in the list of targets.
#include "app/Program.h"

int main(int argc, char** argv) { return pictorix::app::RunProgram(argc, argv); }
