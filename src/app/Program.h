#pragma once
// The program's start and end: crash file, one instance per user, the
// style, the main window with the image files named on the command line,
// and the removal of preview files at the end.
class QApplication;

namespace pictorix::app {

// Loads the compiled-in forms' resources and the style sheet.
void LoadSkin(QApplication& application);
int RunProgram(int argc, char** argv);

}  // namespace pictorix::app
