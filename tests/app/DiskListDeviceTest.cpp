// A loop device with a FAT volume, attached while the window runs, appears
// in "DiskList" after the settle time and goes when it is detached.
#include <unistd.h>

#include <QProcess>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/MainWindow.h"
#include "support/AppTestSupport.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

// Settle time (5 s) and the reading of the disks, with room for a busy machine
// (a loaded machine delivers the kernel's events late).
constexpr int kAppearMs = 30000;

// Walks every item of the tree, nested ones included, and compares the tooltip of column 0 with
// the device path; an empty list gives false.
bool ListShows(QTreeWidget* list, const QString& device) {
  for (QTreeWidgetItemIterator it(list); *it != nullptr; ++it) {
    if ((*it)->toolTip(0) == device) return true;
  }
  return false;
}

// The output is trimmed so that the path losetup prints, which ends in a newline, compares equal
// to the tooltip; each program gets at most 60 s.
QString Run(const QString& program, const QStringList& arguments, int* exitCode) {
  return QString::fromLocal8Bit(RunProgram(program, arguments, exitCode, 60000)).trimmed();
}

}  // namespace

class DiskListDeviceTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    UsePrivateFolders(root_.path());
    LoadTestSkin(*qApp);
  }

  void attachedLoopDeviceAppearsAndDetachedGoes() {
    if (::geteuid() != 0) QSKIP("attaching a loop device needs root");
    const QString image = root_.path() + QStringLiteral("/fat.img");
    int exitCode = -1;
    Run(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("32M"), image}, &exitCode);
    QCOMPARE(exitCode, 0);
    Run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-n"), QStringLiteral("LOOPCARD"), image}, &exitCode);
    if (exitCode != 0) QSKIP("mkfs.vfat is not available");

    app::MainWindow window;
    window.show();
    // The spy is made after show() and the first disksListed is awaited, so the loop device is
    // attached only after a first reading of the disks and can only show up in a later one.
    QSignalSpy listed(&window, &app::MainWindow::disksListed);
    QVERIFY(listed.wait(20000));

    // -f takes the first free loop device and --show prints its path, which is the name then
    // looked for in the list.
    const QString device = Run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image}, &exitCode);
    if (exitCode != 0 || device.isEmpty()) QSKIP("no loop device could be attached");
    bool attached = true;
    // If a QVERIFY below fails, the test returns early and the guard still detaches the device;
    // attached is cleared after the explicit detach so the guard does not run losetup -d a second
    // time.
    const auto detach = qScopeGuard([&] {
      if (attached) Run(QStringLiteral("losetup"), {QStringLiteral("-d"), device}, &exitCode);
    });
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("DiskList"));
    QVERIFY2(WaitUntil([&] { return ListShows(list, device); }, kAppearMs), qPrintable(device + " did not appear"));

    Run(QStringLiteral("losetup"), {QStringLiteral("-d"), device}, &exitCode);
    QCOMPARE(exitCode, 0);
    attached = false;
    QVERIFY2(WaitUntil([&] { return !ListShows(list, device); }, kAppearMs), qPrintable(device + " did not go"));
  }
};

QTEST_MAIN(DiskListDeviceTest)
#include "DiskListDeviceTest.moc"
