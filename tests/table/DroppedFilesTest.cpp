// The admission of files dropped on the table window, without the window:
// one file of a parameter-file extension is handed on whole; more files,
// another extension or Cancel at the unsaved-edits question hand on nothing;
// the hourglass shows from the admission to the end of the open.
#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "model/Datas.h"
#include "platform/Paths.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"
#include "table/DroppedFiles.h"

using namespace qvl;

namespace {

class DroppedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage(QStringLiteral("English"));
        NewParameters()->FormCreate();
    }
    // Drops `paths` with `editCount` unsaved edits; what reached the open.
    QStringList drop(const QStringList &paths, int editCount = 0, QList<int> answers = {})
    {
        folder.boxes.clear();
        folder.boxes.answers = answers;
        QStringList opened;
        DropParaFiles(paths, editCount, [&opened](const QString &path) { opened << path; });
        return opened;
    }

    test::ProgramFolder folder;
};

TEST_F(DroppedFiles, TwoFilesGiveMessage79AndNoOtherQuestion)
{
    // Unsaved edits are not asked about: the drop is refused first.
    EXPECT_TRUE(drop({"/tmp/a.qvl", "/tmp/b.qvl"}, 3).isEmpty());
    EXPECT_EQ(folder.boxes.texts(), QStringList{Msg(79)});
    EXPECT_EQ(folder.boxes.shown[0].request.buttons, MsgButtons::Ok);
}

TEST_F(DroppedFiles, TheLastFourCharactersOfTheNameAdmitTheFile)
{
    struct Case {
        const char *path;
        bool admitted;
    };
    const Case cases[] = {
        {"/data/set.qvl", true},        {"/data/set.Qvl", true},      {"/data/SET.DAT", true},
        {"/data/unit.cfg", true},       {"/data/list.PCL", true},     {"/sets/old.dat", true},
        {"/data/set.dlk", false},       {"/data/table.csv", false},   {"/data/setqvl", false},
        {"/data.qvl/set", false},       {"/data/set.qvl.bak", false}, {"/data/set.qvl ", false},
        // A backslash is part of a local file's name: the name it ends
        // decides.
        {"/data/old\\set.dat", true},  {"/data/set.qvl\\old", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        const QStringList opened = drop({path});
        if (!c.admitted) {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(folder.boxes.texts(), QStringList{Msg(67)});
        } else if (path.contains(u'\\')) {
            // Admitted, then refused: the program's paths would read it as
            // a folder.
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(folder.boxes.texts(), QStringList{path + "\n\n" + kFileNameBackslash});
        } else {
            EXPECT_EQ(opened.size(), 1);
            EXPECT_TRUE(folder.boxes.shown.isEmpty());
        }
    }
}

TEST_F(DroppedFiles, UnsavedEditsAreAskedAboutBeforeTheAdmission)
{
    EXPECT_TRUE(drop({"/data/set.qvl"}, 1, {IdCancel}).isEmpty());
    EXPECT_EQ(folder.boxes.texts(), QStringList{Msg(119)});
    EXPECT_EQ(folder.boxes.shown[0].request.buttons, MsgButtons::OkCancel);

    EXPECT_EQ(drop({"/data/set.qvl"}, 1, {IdOk}), QStringList{"/data/set.qvl"});
    // Asked before the extension is looked at.
    EXPECT_TRUE(drop({"/data/set.dlk"}, 1, {IdOk}).isEmpty());
    EXPECT_EQ(folder.boxes.texts(), (QStringList{Msg(119), Msg(67)}));
}

TEST_F(DroppedFiles, ALongPathIsHandedOnWhole)
{
    // Far beyond 254 characters: a cut path would name another file (or
    // none) and lose its extension.
    QString path = QStringLiteral("/data");
    for (int i = 0; i < 40; ++i)
        path += QStringLiteral("/folder%1").arg(i, 2, 10, QLatin1Char('0'));
    path += QStringLiteral("/a parameter set.qvl");
    ASSERT_GT(path.size(), 300);
    EXPECT_EQ(drop({path}), QStringList{path});
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
}

TEST_F(DroppedFiles, TheHourglassShowsFromTheAdmissionToTheEndOfTheOpen)
{
    const auto waiting = [] {
        const QCursor *c = QGuiApplication::overrideCursor();
        return c && c->shape() == Qt::WaitCursor;
    };
    QList<bool> atBoxes;
    folder.boxes.responder = [&](const MessageRequest &) {
        atBoxes << waiting();
        return IdOk;
    };
    bool duringOpen = false;
    DropParaFiles({"/data/set.qvl"}, 1, [&](const QString &) { duringOpen = waiting(); });
    DropParaFiles({"/data/set.dlk"}, 0, {});
    // Not at the unsaved-edits question; at the refusal of the extension.
    EXPECT_EQ(atBoxes, (QList<bool>{false, true}));
    EXPECT_TRUE(duringOpen);
    EXPECT_FALSE(waiting());
}

} // namespace

namespace {

// The address list as a drag source writes it: lines ended by CR LF or LF,
// comments, and bytes that a careless source did not percent-encode, which
// keep their value as if it had.
TEST(DroppedAddressList, EachAddressKeepsTheBytesItWasWrittenWith)
{
    struct Case {
        const char *name;
        QByteArray list;
        QStringList encoded; // the addresses, fully encoded
    };
    const Case cases[] = {
        {"encoded", "file:///data/a%20set.qvl\r\n", {"file:///data/a%20set.qvl"}},
        {"raw byte", "file:///data/bad\xFFname.qvl\r\n", {"file:///data/bad%FFname.qvl"}},
        {"raw UTF-8 and a blank", "file:///data/s\xC3\xA4tze 1.qvl", {"file:///data/s%C3%A4tze%201.qvl"}},
        {"comment and LF", "# dragged\nfile:///a.qvl\nfile:///b.qvl\n", {"file:///a.qvl", "file:///b.qvl"}},
        {"empty lines", "\r\n\r\nfile:///a.qvl\r\n\r\n", {"file:///a.qvl"}},
        {"localhost", "file://localhost/data/a.qvl\r\n", {"file://localhost/data/a.qvl"}},
        {"nothing", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        for (const QUrl &url : UriListUrls(c.list))
            got << url.toString(QUrl::FullyEncoded);
        EXPECT_EQ(got, c.encoded);
    }
}

} // namespace
