// Saving under faults: every writer of the program replaces a file only when
// the whole new file is written. A write that fails part way (the file size
// limit of a full disk, in a child process) and a process killed while it
// saves over and over both leave a file that is whole: the previous one, or
// (after a kill) one of the complete saves; the next save leaves no
// temporary file of a killed one behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <functional>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/KeypadFile.h"
#include "files/ParaFile.h"
#include "files/SaveTargets.h"
#include "files/WriterUnitFile.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "platform/ProcessSignals.h"
#include "platform/TextFile.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// One writer: saves the loaded parameter set (marked with `mark` so that two
// saves differ) to `path`; true when it reports success.
using Writer = std::function<bool(const QString &path, int mark)>;

struct WriterCase {
    const char *name;
    const char *file;
    Writer write;
};

void PrintTo(const WriterCase &c, std::ostream *os)
{
    *os << c.name;
}

void markSet(int mark)
{
    // The first parameter's value tells the saves apart.
    Model.Parameters->UPara.Cells(UP::Value, 1) = QString::number(mark);
}

const WriterCase kWriters[] = {
    {"ParameterFile", "set.qvl",
     [](const QString &path, int mark) {
         markSet(mark);
         return SaveParaFile(path, QStringLiteral("save %1").arg(mark), false).ok;
     }},
    {"TableExport", "set.csv",
     [](const QString &path, int mark) {
         markSet(mark);
         return SaveTableCsv(path, Model.Parameters->UPara, true, false).ok;
     }},
    {"KeypadFile", "KX120_0.4.cfg",
     [](const QString &path, int mark) {
         markSet(mark);
         return SaveKeypadCfgFile(path).ok;
     }},
    {"WriterUnitFile", "unit.cfg",
     [](const QString &path, int mark) {
         markSet(mark);
         return SaveWriterCfgXml(path).ok;
     }},
    {"IniFile", "settings.ini",
     [](const QString &path, int mark) {
         IniFile ini(path);
         return ini.writeString(QStringLiteral("File"), QStringLiteral("LoadPath"),
                                QStringLiteral("/data/%1/").arg(mark).repeated(40));
     }},
    {"TextFile", "notes.txt",
     [](const QString &path, int mark) {
         return writeTextLines(path, QStringList(200, QStringLiteral("line of save %1").arg(mark)));
     }},
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Waits for a child; its exit code, or -1 when it did not end normally in time
// (then it is killed).
int waitChild(pid_t pid)
{
    QElapsedTimer t;
    t.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (t.elapsed() > 60000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(10000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SaveUnderFaults : public ::testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override { ASSERT_TRUE(loadSampleDrive(folder)); }
    QString path() const { return folder.file(QString::fromLatin1(GetParam().file)); }

    ProgramFolder folder;
};

TEST_P(SaveUnderFaults, AFullDiskLeavesThePreviousFile)
{
    ASSERT_TRUE(GetParam().write(path(), 1));
    const QByteArray previous = contents(path());
    ASSERT_GT(previous.size(), 64);

    const pid_t child = ::fork();
    if (child == 0) {
        // No file may grow beyond 64 bytes: with the program's own signal
        // set-up a write past that fails (EFBIG), as on a disk that is full,
        // instead of ending the process.
        ::signal(SIGXFSZ, SIG_DFL);
        SetUpProgramSignals();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool reported = GetParam().write(path(), 2);
        ::_exit(reported ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(waitChild(child), 0) << "the failed write was reported as a success";
    EXPECT_EQ(contents(path()), previous);
}

TEST_P(SaveUnderFaults, AKillDuringSavesLeavesAWholeFile)
{
    ASSERT_TRUE(GetParam().write(path(), 1));
    const QByteArray one = contents(path());
    ASSERT_TRUE(GetParam().write(path(), 2));
    const QByteArray two = contents(path());
    ASSERT_NE(one, two);
    const QDir dir = QFileInfo(path()).dir();
    const auto files = [&dir] { return dir.entryList(QDir::Files | QDir::Hidden | QDir::System).join(u' '); };
    const QString before = files();

    // The child saves the two sets in turn and says so after each save; it
    // is killed at a different point of its loop each round.
    for (int round = 0; round < 5; ++round) {
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(told[0]);
            for (int n = 0;; ++n) {
                GetParam().write(path(), 1 + n % 2);
                const char c = 's';
                if (::write(told[1], &c, 1) != 1)
                    ::_exit(1);
            }
        }
        ASSERT_GT(child, 0);
        ::close(told[1]);
        char c = 0;
        for (int saves = 0; saves < 2 + round && ::read(told[0], &c, 1) == 1; ++saves) {
        }
        ::usleep(static_cast<useconds_t>(round * 700));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(told[0]);
        const QByteArray now = contents(path());
        EXPECT_TRUE(now == one || now == two) << "round " << round << ": " << now.size() << " bytes";
    }
    // What a killed save left goes with the next save.
    ASSERT_TRUE(GetParam().write(path(), 1));
    EXPECT_EQ(files().toStdString(), before.toStdString());
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, SaveUnderFaults, ::testing::ValuesIn(kWriters),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
