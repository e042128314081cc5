/*
 * Starts and ends the program. The crash handler and the disk-access broker are set before
 * QApplication exists. The single-instance claim then decides whether this process goes on. The
 * first instance builds the main window, connects later instances' raise requests to it, adds the
 * non-option arguments as images, centres it and runs the event loop. Preview files are removed
 * after the window is gone.
 */
#include "app/Program.h"

#include <QApplication>
#include <QFile>
#include <QScreen>

#include <memory>

#include "app/CrashHandler.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "engine/FileCategory.h"
#include "engine/ScanHistory.h"
#include "platform/FileSystem.h"
#include "platform/UDisksBroker.h"
#include "ui/MessageBox.h"

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void InitSkinResources() { Q_INIT_RESOURCE(pictorix); }

namespace pictorix::app {
namespace {

// The preview files live beside the scan logs and are not kept.
void RemovePreviewFiles() {
  const std::string folder = ScanHistory::DefaultScanLogFolder();
  for (PreviewTarget target : {PreviewTarget::kPictureFile, PreviewTarget::kMediaFile}) {
    RemoveFile(JoinPath(folder, PreviewFileName(target)));
  }
}

}  // namespace

void LoadSkin(QApplication& application) {
  InitSkinResources();
  QFile style(QStringLiteral(":/skin/style.qss"));
  // When the style cannot be opened, the default look stays and nothing is reported.
  if (style.open(QIODevice::ReadOnly)) application.setStyleSheet(QString::fromUtf8(style.readAll()));
  application.setWindowIcon(QIcon(QStringLiteral(":/skin/logo.png")));
}

int RunProgram(int argc, char** argv) {
  InstallCrashHandler();
  // A disk this user may not open is opened read-only by the disk service,
  // which asks for a password once (polkit).
  SetDiskAccessBroker(std::make_unique<UDisksBroker>());
  QApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("pictorix"));
  LoadSkin(application);

  SingleInstance instance;
  switch (instance.Claim()) {
    case SingleInstance::Outcome::kRaisedOther: return 0;
    case SingleInstance::Outcome::kOtherSilent:
      ui::ShowMessage(nullptr, ui::MessageKind::kInformation, QStringLiteral("Pictorix is running."));
      return 0;
    case SingleInstance::Outcome::kFirst: break;
  }

  int result = 0;
  {
    MainWindow window;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, &MainWindow::RaiseFromOtherInstance);
    // mid(1) drops the program's own path. Any argument beginning with '-' is taken as an option,
    // so such a file name is never added.
    for (const QString& argument : application.arguments().mid(1)) {
      if (!argument.startsWith(u'-')) window.AddImage(argument);
    }
    if (const QScreen* screen = application.primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // Example: a 1920x1080 area whose centre is (959,539) and an 800x600 window give the
      // position (559,239).
      window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
    }
    window.show();
    result = application.exec();
  }
  // Runs after the scope, so the main window has already been destroyed.
  RemovePreviewFiles();
  return result;
}

}  // namespace pictorix::app
