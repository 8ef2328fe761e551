// The real program: one instance per user, a lock left by a killed instance
// does not block the next start, the program folder is the executable's
// folder, and a start-up that fails ends the program.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "state/AppState.h"
#include "app/SingleInstance.h"
#include "files/ParaFile.h"
#include "model/Datas.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"

using namespace qvl;

namespace {

constexpr int kTimeoutMs = 60000;

// Waits until `done` holds; false after the time-out.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > kTimeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A copy of the program in a program folder of its own, started offscreen
// with its runtime and desktop folders inside the test's folders.
class RealProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(QVL_PROGRAM_DIR "/qarvelt"), folder.file("qarvelt")));
        // The start-up's drive search stays off the machine's own serial ports.
        QByteArray ini = test::readBytes(folder.file("QARVELT.ini")) + "[Ports]\r\n";
        for (int i = 1; i <= 15; ++i)
            ini += "COM" + QByteArray::number(i) + "=/nonexistent/tty\r\n";
        test::writeBytes(folder.file("QARVELT.ini"), ini);
        runtime = elsewhere.path() + "/runtime";
        ASSERT_TRUE(QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
    }
    // `fileSizeLimit`: no file the program writes may grow beyond it (0:
    // no limit); the program starts with the system's own reaction to a
    // write past it, so that only its own set-up can change that.
    void start(QProcess &p, const QStringList &arguments = {}, rlim_t fileSizeLimit = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime);
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([fileSizeLimit] {
            ::signal(SIGXFSZ, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
            if (fileSizeLimit > 0) {
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = fileSizeLimit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
        });
        // Started from another folder: the program folder is the executable's.
        p.setWorkingDirectory(elsewhere.path());
        p.start(folder.file("qarvelt"), arguments);
        ASSERT_TRUE(p.waitForStarted(kTimeoutMs));
    }
    // A parameter file of the sample drive to start with: the main window
    // comes up without the start-up form.
    QString sampleFile()
    {
        const QString path = elsewhere.path() + "/start.qvl";
        EXPECT_TRUE(test::loadSampleDrive(folder));
        EXPECT_TRUE(SaveParaFile(path, QString(), false).ok);
        return path;
    }
    // Starts the program with the sample file under the limit and waits
    // until its main window is up: the first activation checks the link,
    // and its box says so.
    void startWithTheWindowUp(QProcess &p, rlim_t fileSizeLimit, QByteArray *log)
    {
        const QByteArray ini = test::readBytes(folder.file("QARVELT.ini"));
        if (!ini.contains("CheckInv=0"))
            test::writeBytes(folder.file("QARVELT.ini"),
                             QByteArray(ini).replace("[Options]\r\n", "[Options]\r\nCheckInv=0\r\n"));
        start(p, {sampleFile()}, fileSizeLimit);
        waitForLog(p, "Usable serial port is not found.", log);
        ASSERT_EQ(p.state(), QProcess::Running) << log->toStdString();
    }
    // Sends the signal and waits for the end, which is the program's own:
    // a normal exit with code 0.
    static void endBy(QProcess &p, int signal, QByteArray *log)
    {
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(kTimeoutMs));
        *log += p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << log->toStdString();
        EXPECT_EQ(p.exitCode(), 0);
    }
    // Waits until the program's log holds `text`; the log so far.
    static QByteArray waitForLog(QProcess &p, const QByteArray &text, QByteArray *log)
    {
        waitFor([&] {
            p.waitForReadyRead(100);
            *log += p.readAllStandardError();
            return log->contains(text) || p.state() == QProcess::NotRunning;
        });
        *log += p.readAllStandardError();
        return *log;
    }
    QString lockHolder() const
    {
        return QString::fromLatin1(test::readBytes(runtime + "/QARVELT.lock")).trimmed();
    }
    static void stop(QProcess &p)
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(kTimeoutMs);
        }
    }

    test::ProgramFolder folder;
    QTemporaryDir elsewhere;
    QString runtime;
};

TEST_F(RealProgram, ASecondStartSaysAlreadyRunningAndALockLeftByAKilledOneDoesNotBlock)
{
    QProcess first;
    start(first);
    // The first holds the lock and has run the start-up form's set-up in the
    // executable's folder (it switched the member login off there).
    ASSERT_TRUE(waitFor([&] { return lockHolder() == QString::number(first.processId()); }));
    ASSERT_TRUE(waitFor([&] {
        return test::readBytes(folder.file("QARVELT.ini")).contains("MemberLogin=0") ||
               first.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(kTimeoutMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    // Offscreen, the box goes to the log: caption and text.
    EXPECT_TRUE(second.readAllStandardError().contains("[QARVELT] Already running."));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(lockHolder(), QString::number(first.processId()));

    // Killed, the first leaves its lock file behind; the next start runs.
    stop(first);
    QProcess third;
    start(third);
    EXPECT_TRUE(waitFor([&] {
        return lockHolder() == QString::number(third.processId()) || third.state() == QProcess::NotRunning;
    }));
    EXPECT_EQ(third.state(), QProcess::Running) << third.readAllStandardError().toStdString();
    stop(third);
}

TEST_F(RealProgram, AStartUpThatFailsEndsTheProgramAfterItsBox)
{
    QDir(folder.file("dat")).removeRecursively();
    QProcess p;
    start(p);
    ASSERT_TRUE(p.waitForFinished(kTimeoutMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("[Confirmation] Not found Inverter data file.\nQARVELT is closed."));
}

// The end of the session (SIGTERM) or of the terminal (SIGHUP) once the
// main window is up: the program ends in order, with its normal exit code,
// and writes the last folders to its ini as a close does.
TEST_F(RealProgram, TheEndOfTheSessionWritesTheIniAndEndsInOrder)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess p;
        QByteArray log;
        startWithTheWindowUp(p, 0, &log);
        endBy(p, signal, &log);
        const QByteArray ini = test::readBytes(folder.file("QARVELT.ini"));
        EXPECT_TRUE(ini.contains("LoadPath=" + QFile::encodeName(elsewhere.path()) + "\r\n")) << ini.toStdString();
        EXPECT_TRUE(ini.contains("SavePath=")) << ini.toStdString();
        EXPECT_TRUE(ini.contains("MonPath=")) << ini.toStdString();
    }
}

// Under a file-size limit a write past it is an error, as a full disk is:
// the program lives on, and the ini write of its end names the file and
// the reason, keeps the old ini whole and leaves no temporary file.
TEST_F(RealProgram, AWritePastTheFileSizeLimitFailsWithABoxAndTheProgramLivesOn)
{
    QProcess p;
    QByteArray log;
    startWithTheWindowUp(p, 200, &log);
    const QByteArray before = test::readBytes(folder.file("QARVELT.ini"));
    ASSERT_GT(before.size(), 200);
    endBy(p, SIGTERM, &log);
    // Offscreen, the box goes to the log.
    const QByteArray box = Msg(16).toUtf8() + "\n" + QFile::encodeName(folder.file("QARVELT.ini")) + "\n" +
                           std::strerror(EFBIG);
    EXPECT_TRUE(log.contains(box)) << log.toStdString();
    EXPECT_EQ(test::readBytes(folder.file("QARVELT.ini")), before);
    const QStringList left = QDir(folder.path()).entryList({".QARVELT.ini.qarvelt-*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

TEST(ProgramIni, MovesToTheUsersDataFolderWhenTheProgramFolderCannotBeWritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes every folder";
    test::ProgramFolder folder;
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    const QString shipped = App.ProgramIniPath;
    EXPECT_EQ(useWritableProgramIni(), shipped);

    ::chmod(QFile::encodeName(folder.path()).constData(), 0555);
    const QString moved = useWritableProgramIni();
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    EXPECT_EQ(moved, dataHome.path() + "/QARVELT/QARVELT.ini");
    EXPECT_EQ(App.ProgramIniPath, moved);
    EXPECT_EQ(test::readBytes(moved), test::readBytes(shipped));
}

TEST(SingleInstanceLock, OneHolderAtATimeAndReleasedWithItsHolder)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/QARVELT.lock";
    test::writeBytes(path, "12345\n"); // left by an instance that is gone
    {
        SingleInstance a;
        ASSERT_EQ(a.acquire(path), SingleInstance::Result::Acquired);
        SingleInstance b;
        EXPECT_EQ(b.acquire(path), SingleInstance::Result::HeldElsewhere);
        EXPECT_FALSE(b.held());
    }
    SingleInstance c;
    EXPECT_EQ(c.acquire(path), SingleInstance::Result::Acquired);
    EXPECT_EQ(c.acquire(dir.path() + "/missing/QARVELT.lock"), SingleInstance::Result::Unavailable);
    EXPECT_FALSE(c.error().isEmpty());
}

} // namespace
