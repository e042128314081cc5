// pictorix: the desktop program. "pictorix [IMAGE...]" starts with those
// image files in the list of targets; "pictorix --version" prints the
// version without starting the window system.
#include <cstdio>
#include <string_view>

#include "app/Program.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::printf("pictorix %s\n", PICTORIX_VERSION);
      return 0;
    }
  }
  return pictorix::app::RunProgram(argc, argv);
}
