// Saves through a temporary file: a save killed between writing its
// temporary file and renaming it leaves the old file as it was, and the next
// save of the same file removes what the killed one left, and nothing of the
// user's; a write that fails leaves the old file and no temporary.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/ProcessSignals.h"
#include "platform/SaveFile.h"
#include "platform/TextFile.h"
#include "support/InterruptedSave.h"

using namespace qvl;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

std::string listed(const QStringList &names)
{
    return names.join(u' ').toStdString();
}

TEST(SaveFile, TheNextSaveRemovesWhatAKilledSaveLeftAndNothingElse)
{
    struct Case {
        const char *what;
        QString name;           // what is saved
        QString linkTo;         // the name is a link to this file
        QStringList lookalikes; // the user's files, named as some temporary could be
    };
    const Case cases[] = {
        {"a file", "victim.qvl", {},
         {"victim.qvl.backup", "victim.qvl.AbCdEf", ".victim.qvl.AbCdEf", ".other.qvl.qarvelt-AbC123",
          ".victim.qvl.qarvelt-AbC12", ".victim.qvl.qarvelt-AbC12.x"}},
        {"a name a pattern would misread", "a[1]*.qvl", {}, {"a1.qvl", ".a1.qvl.qarvelt-AbC123"}},
        {"a link to the saved file", "link.qvl", "real.qvl", {"real.qvl.backup", ".link.qvl.qarvelt-AbC123"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString saved = dir.filePath(c.linkTo.isEmpty() ? c.name : c.linkTo);
        put(saved, "old");
        if (!c.linkTo.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.linkTo, dir.filePath(c.name)));
        }
        for (const QString &l : c.lookalikes)
            put(dir.filePath(l), "mine");
        // A link named as a temporary of this file is not ours to remove.
        ASSERT_TRUE(QFile::link(QFileInfo(saved).fileName(),
                                dir.filePath("." + QFileInfo(saved).fileName() + ".qarvelt-LnK123")));
        const QStringList before = filesIn(dir.path());

        QString why;
        ASSERT_TRUE(test::killSaveBeforeItsRename(saved, [&] { writeFileAtomic(dir.filePath(c.name), "new"); }, &why))
            << why.toStdString();
        EXPECT_EQ(bytesOf(saved), "old");
        QStringList left = filesIn(dir.path());
        for (const QString &f : before)
            left.removeOne(f);
        // The temporary, holding what was written.
        ASSERT_EQ(left.size(), 1) << listed(left);
        EXPECT_EQ(bytesOf(dir.filePath(left[0])), "new");

        QString error;
        ASSERT_TRUE(writeFileAtomic(dir.filePath(c.name), "newer", &error)) << error.toStdString();
        EXPECT_EQ(bytesOf(saved), "newer");
        EXPECT_EQ(listed(filesIn(dir.path())), listed(before));
        for (const QString &l : c.lookalikes)
            EXPECT_EQ(bytesOf(dir.filePath(l)), "mine") << l.toStdString();
        if (!c.linkTo.isEmpty()) {
            EXPECT_TRUE(QFileInfo(dir.filePath(c.name)).isSymLink());
        }
    }
}

// A write that fails, before or after the temporary file is made, leaves the
// old file as it was and no temporary file beside it.
TEST(SaveFile, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.qvl");
    put(path, "old");
    const auto failing = [](QIODevice &, QString *why) {
        *why = QStringLiteral("refused");
        return false;
    };
    QString error;
    EXPECT_FALSE(saveFile(path, failing, &error));
    EXPECT_EQ(error, "refused");
    EXPECT_FALSE(saveFile(dir.path(), [](QIODevice &, QString *) { return true; }, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(bytesOf(path), "old");
    EXPECT_EQ(listed(filesIn(dir.path())), "kept.qvl");
}

// With the program's own signal set-up a file-size limit is a failed write
// like a full disk: wherever the limit falls in the new content (nothing at
// all written, a few bytes, all but the last), the save names the system's
// reason, the old file stays whole and no temporary is left.
TEST(SaveFile, AWriteTheSystemCutsShortNamesTheReasonAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.qvl");
    const QByteArray content(4000, 'x');
    struct sigaction before {};
    ::sigaction(SIGXFSZ, nullptr, &before);
    ::signal(SIGXFSZ, SIG_DFL);
    SetUpProgramSignals();
    for (const rlim_t limit : {rlim_t(0), rlim_t(10), rlim_t(content.size() - 1)}) {
        SCOPED_TRACE(limit);
        put(path, "old");
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit cut = old;
        cut.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
        QString error;
        const bool saved = saveFile(path, [&content](QIODevice &d, QString *) { return d.write(content) > 0; }, &error);
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        EXPECT_EQ(bytesOf(path), "old");
        EXPECT_EQ(listed(filesIn(dir.path())), "kept.qvl");
    }
    ::sigaction(SIGXFSZ, &before, nullptr);
}

} // namespace
