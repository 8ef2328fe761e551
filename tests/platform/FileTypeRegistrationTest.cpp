// The desktop's file-type registration: its Exec line names the program that
// runs now, quoted as desktop entries are read, whatever its path holds.

#include <QFile>
#include <gtest/gtest.h>

#include "platform/FileTypeRegistration.h"
#include "platform/TextFile.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// The arguments of an Exec value as a desktop reads them: the string escapes
// first ("\s", "\n", "\t", "\r", "\\"), then the quoting ("\"", "`", "$" and
// "\" after a backslash inside double quotes) and "%%" for "%". The field
// code %f stays as it is.
QStringList execArguments(const QString &value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 >= value.size()) {
            text += value[i];
            continue;
        }
        const QChar c = value[++i];
        text += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t')
                : c == u'r' ? QChar(u'\r') : c == u'\\' ? QChar(u'\\') : c;
        if (c != u's' && c != u'n' && c != u't' && c != u'r' && c != u'\\')
            text.insert(text.size() - 1, u'\\'); // not a string escape: kept for the quoting
    }
    QStringList args;
    QString arg;
    bool quoted = false;
    bool inArg = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < text.size()) {
                arg += text[++i];
            } else {
                arg += c;
            }
        } else if (c == u'"') {
            quoted = inArg = true;
        } else if (c == u' ') {
            if (inArg)
                args << arg;
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg)
        args << arg;
    for (QString &a : args)
        if (a != QLatin1String("%f"))
            a.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

class FileTypeRegistrationTest : public ::testing::Test {
protected:
    QString entry() const
    {
        return FileTypeRegistration::dataHome() + "/applications/" + FileTypeRegistration::desktopFileName();
    }
    // The value of the entry's Exec key, as written.
    QString execValue() const
    {
        const TextReadResult r = readTextFile(entry());
        EXPECT_TRUE(r.ok);
        for (const QString &line : r.text.split(u'\n'))
            if (line.startsWith(QLatin1String("Exec=")))
                return line.mid(5);
        ADD_FAILURE() << "no Exec line";
        return QString();
    }
    test::ProgramFolder folder;
};

TEST_F(FileTypeRegistrationTest, TheExecLineQuotesEveryPathAsDesktopsReadIt)
{
    const QStringList paths = {
        "/opt/qarvelt/bin/qarvelt",
        "/home/an engineer/QARVELT 2/qarvelt",
        "/opt/100%/qarvelt %f %u",
        "/opt/back\\slash/qar\\\\velt",
        "/opt/\"quoted\"/'single'/qarvelt",
        "/opt/$HOME/`id`/qarvelt",
        "/opt/line\nbreak/tab\there/cr\rhere/qarvelt",
        "/opt/;&|<>~*?#()/qarvelt",
        "/opt/trailing\\",
    };
    for (const QString &p : paths) {
        SCOPED_TRACE(p.toStdString());
        FileTypeRegistration::removeOurs();
        ASSERT_TRUE(FileTypeRegistration::registerIfFree(p));
        const QString value = execValue();
        EXPECT_FALSE(value.contains(u'\n'));
        EXPECT_EQ(execArguments(value).join(u'|').toStdString(), (p + "|%f").toStdString()) << value.toStdString();
    }
    // A plain path as written.
    FileTypeRegistration::removeOurs();
    ASSERT_TRUE(FileTypeRegistration::registerIfFree("/opt/a b/100%/x\\y"));
    EXPECT_EQ(execValue().toStdString(), "\"/opt/a b/100%%/x\\\\\\\\y\" %f");
}

TEST_F(FileTypeRegistrationTest, TheRegistrationFollowsTheProgramThatRunsNow)
{
    ASSERT_TRUE(FileTypeRegistration::registerIfFree("/first/copy/qarvelt"));
    EXPECT_EQ(execArguments(execValue()).value(0).toStdString(), "/first/copy/qarvelt");
    ASSERT_TRUE(FileTypeRegistration::registerIfFree("/moved/copy/qarvelt"));
    EXPECT_EQ(execArguments(execValue()).value(0).toStdString(), "/moved/copy/qarvelt");
    EXPECT_EQ(FileTypeRegistration::currentOwner(), FileTypeRegistration::Owner::Ours);
}

} // namespace
