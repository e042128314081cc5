#pragma once
// Helpers for driving the real windows in QtTest: a private data and
// settings folder per test run, the demo card fixture, answering message
// boxes and job windows while they are open, and waiting for conditions.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

class QApplication;

namespace pictorix::app {
class MainWindow;
class ScanWindow;
}  // namespace pictorix::app

namespace pictorix::apptest {

// Points XDG_DATA_HOME and XDG_CONFIG_HOME at fresh folders under `root`
// (call before anything reads the scan history or the language catalogue).
void UsePrivateFolders(const QString& root);
// Loads the compiled-in skin (forms' icons and the style sheet).
void LoadTestSkin(QApplication& application);

// The demo card and the folder of its original photos, built by the
// fixture script when missing. Empty when it cannot be built.
QString DemoCardPath();
QString DemoSourcesFolder();
// The original in DemoSourcesFolder() of a photo found on the demo card
// (a deleted FAT name has lost its first letter); empty when none.
QString DemoOriginalOf(const QString& foundName);

// Waits, keeping the event loop running, until `done` holds; false on timeout.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// The modal window on top, when it is of type T.
template <typename T>
T* TopModal();

// Answers the next message box that opens with yes (true) or no; the
// answer is given from a timer, so call it before the action that opens it.
void AnswerNextMessageBox(bool yes, int timeoutMs = 60000);
// Runs `action` from the event loop (an action that opens a modal window
// does not return until that window closes).
void RunSoon(const std::function<void()>& action);

// Loads `image` into the main window, keeps only the photo options and
// scans from the file-type page; `whileScanning` runs while the scan window
// is up until it answers true. False when no result page came.
bool ScanForPhotos(app::MainWindow& window, const QString& image,
                   const std::function<bool(app::ScanWindow*)>& whileScanning = {}, int timeoutMs = 300000);

// The file types a scan looks for.
struct ScanTypes {
  bool photo = true;
  bool audio = false;
  bool video = false;
};
// The same with the options of `types` ticked.
bool ScanForTypes(app::MainWindow& window, const QString& image, ScanTypes types,
                  const std::function<bool(app::ScanWindow*)>& whileScanning = {}, int timeoutMs = 300000);

// Runs a program and returns its standard output; exit code in `exitCode`.
QByteArray RunProgram(const QString& program, const QStringList& arguments, int* exitCode, int timeoutMs = 300000);

// MD5 of a file's bytes, hex.
QString FileDigest(const QString& path);

}  // namespace pictorix::apptest

#include <QApplication>

template <typename T>
T* pictorix::apptest::TopModal() {
  return qobject_cast<T*>(QApplication::activeModalWidget());
}
