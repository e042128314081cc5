// The program as a process: a second start hands over to the first and
// ends with 0; a fatal signal leaves one dated crash file with a backtrace.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "app/CrashHandler.h"
#include "app/SingleInstance.h"
#include "support/AppTestSupport.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

// Starts the program offscreen in `folder` with private data folders.
void Start(QProcess& process, const QString& folder, const QString& root) {
  // Starts from the caller's whole environment and overrides only the entries below.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The offscreen platform needs no display.
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // Data and settings go below `root`, away from the user's own folders.
  environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
  // The crash test wants the program's own handler, not the sanitizer's report.
  environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:handle_segv=0:handle_abort=0"));
  process.setProcessEnvironment(environment);
  // The crash test looks for the crash file in this working folder.
  process.setWorkingDirectory(folder);
  process.start(QStringLiteral(PICTORIX_PROGRAM_PATH), {});
}

// True once an instance answers on the program's socket.
bool InstanceListens() {
  QLocalSocket socket;
  // The server name is the instance name followed by the user id, so instances of different users
  // do not meet.
  socket.connectToServer(QStringLiteral("%1-%2").arg(QString::fromLatin1(app::kInstanceName)).arg(::getuid()));
  // Gives up after 200 ms, so a polling wait can call it again and again.
  return socket.waitForConnected(200);
}

}  // namespace

class ProgramProcessTest : public QObject {
  Q_OBJECT

 private:
  // Used as the data and settings root by every process started here.
  QTemporaryDir root_;

 private slots:
  void initTestCase() { QVERIFY(root_.isValid()); }

  void crashFileNameCarriesTheLocalTime() {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 8;
    t.tm_min = 5;
    t.tm_sec = 7;
    // tm_year counts from 1900 and tm_mon from zero, so month field 2 is written as 03; the last
    // number is padded to two digits, 7 giving 07, while 999 keeps all three.
    QCOMPARE(QString::fromStdString(app::CrashFileName(t, 42)), QStringLiteral("2024-03-09-08-05-07-42.dmp"));
    QCOMPARE(QString::fromStdString(app::CrashFileName(t, 7)), QStringLiteral("2024-03-09-08-05-07-07.dmp"));
    QCOMPARE(QString::fromStdString(app::CrashFileName(t, 999)), QStringLiteral("2024-03-09-08-05-07-999.dmp"));
  }

  void secondStartRaisesTheFirstAndEndsWithZero() {
    // A running instance of this user would take over any start here, so the test could not
    // observe its own first process.
    if (InstanceListens()) QSKIP("a pictorix of this user is running already");
    QProcess first;
    Start(first, root_.path(), root_.path());
    QVERIFY(first.waitForStarted());
    // Only once the first answers on its socket is the second start a hand-over.
    QVERIFY(WaitUntil([] { return InstanceListens(); }, 30000));

    QProcess second;
    Start(second, root_.path(), root_.path());
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The hand-over must leave the first process running.
    QCOMPARE(first.state(), QProcess::Running);

    // terminate sends SIGTERM; the wait lets the process end before the temporary folders are
    // removed.
    first.terminate();
    QVERIFY(first.waitForFinished(30000));
  }

  void fatalSignalLeavesOneDatedCrashFile() {
    if (InstanceListens()) QSKIP("a pictorix of this user is running already");
    // A folder of its own, so the crash file is the only file in it.
    QTemporaryDir folder;
    QProcess program;
    Start(program, folder.path(), root_.path());
    QVERIFY(program.waitForStarted());
    QVERIFY(WaitUntil([] { return InstanceListens(); }, 30000));
    ::kill(static_cast<pid_t>(program.processId()), SIGSEGV);
    QVERIFY(program.waitForFinished(30000));
    // CrashExit: the process ended by the signal rather than by exiting.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);

    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    // A four-digit year, five two-digit fields, then a two- or three-digit number, matching what
    // CrashFileName produces.
    static const QRegularExpression dated(QStringLiteral("^\\d{4}(-\\d{2}){5}-\\d{2,3}\\.dmp$"));
    QVERIFY2(dated.match(files.front()).hasMatch(), qPrintable(files.front()));
    QFile crash(folder.path() + u'/' + files.front());
    QVERIFY(crash.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(crash.readAll());
    QVERIFY2(text.contains(QStringLiteral("signal 11 (SIGSEGV)")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Backtrace:")), qPrintable(text));
    QVERIFY2(text.count(u'\n') > 3, qPrintable(text));  // frames follow
  }
};

QTEST_MAIN(ProgramProcessTest)
#include "ProgramProcessTest.moc"
