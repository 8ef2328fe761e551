// Parameter files dropped on the table window and the comparison of a file
// with the table, on the KX120 sample: a dropped file opens as Open opens
// it, a refused drop or open leaves the current file as it was; the file
// comparison's header questions, the transfer window run in its file mode
// and the differences in the result window, with the table, the current
// file and its comment left as they were.

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "app/DroppedFileOpen.h"
#include "app/FileCommands.h"
#include "app/FileCompare.h"
#include "app/QVL_Main.h"
#include "comm/LinkCheck.h"
#include "files/ParaFile.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"
#include "TransferUser.h"
#include "table/QVL_ParaTable.h"
#include "table/QVL_Rep.h"
#include "table/Working.h"

using namespace qvl;

namespace {

class ParaFileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        IniFile(App.ProgramIniPath).writeString("Options", "CheckInv", "1");
        ASSERT_TRUE(test::loadSampleDrive(folder));

        main = std::make_unique<TMain>();
        table = new TParameter(main.get());
        main->connectTableWindow(table);
        InstallDroppedFileOpen(*main, *table);
        new TWorkBar(main.get());
        table->InitParaTable(true, true, false);
        main->ApplyMainLanguage();
        main->setWindowTitle(DriveCaption());
    }

    QString &value(const QString &comNo)
    {
        return Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex(comNo) + 1);
    }
    QStringList values() const
    {
        QStringList s;
        for (int r = 1; r <= Model.ParaLastIndex + 1; ++r)
            s << Model.Parameters->UPara.Cells(UP::Value, r);
        return s;
    }
    // The value cell of the grid row that shows `comNo`.
    QString gridValue(const QString &comNo) const
    {
        const StringGrid &g = table->Table.StringGrid1;
        for (int r = 1; r < g.RowCount(); ++r)
            if (g.Cells(GridCol::ComNo, r).trimmed() == comNo)
                return g.Cells(GridCol::Value, r);
        return "(no row)";
    }
    // Writes `lines` below the program folder; the full path.
    QString writeFile(const QString &relative, const QStringList &lines)
    {
        QDir().mkpath(QFileInfo(folder.file(relative)).absolutePath());
        EXPECT_TRUE(writeTextLines(folder.file(relative), lines));
        return folder.file(relative);
    }
    // A "###" file of the sample type with header lines 1 to 3 and data lines.
    QString writeQvl(const QString &relative, const QStringList &header, const QStringList &data)
    {
        QStringList lines{"###"};
        lines << header << "English" << "From a file" << "0" << "0" << data;
        return writeFile(relative, lines);
    }
    ScriptedMessageService &boxes() { return folder.boxes; }

    // What the current file and the set are.
    struct State {
        QStringList values;
        QString file, folder, caption, comment;
        bool commentStaged;
        int blindCount;
        bool operator==(const State &) const = default;
    };
    State state() const
    {
        return {values(),           App.CurrentFileName, App.LoadFolder, main->windowTitle(),
                main->CommentsBuff, main->CommentsChk,   Model.BlindCount};
    }

    test::ProgramFolder folder;
    std::unique_ptr<TMain> main;
    TParameter *table = nullptr;
};

// --- Dropped files ---------------------------------------------------------------

class ParaFileDrop : public ParaFileFixture {
protected:
    // Drops `paths` on the table window as the desktop does and lets the
    // drop's open run.
    bool drop(const QStringList &paths, QList<int> answers = {})
    {
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        return dropUrls(urls, answers);
    }
    bool dropUrls(const QList<QUrl> &urls, QList<int> answers = {})
    {
        QMimeData data;
        data.setUrls(urls);
        return dropData(data, answers);
    }
    // The drop data of the window system: it hands on the address list's
    // bytes as the drag source wrote them (QMimeData::setData would read
    // them as addresses at once).
    class SourceBytes final : public QMimeData {
    public:
        explicit SourceBytes(QByteArray list) : m_list(std::move(list)) {}
        QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
        bool hasFormat(const QString &format) const override { return format == QLatin1String("text/uri-list"); }

    protected:
        QVariant retrieveData(const QString &format, QMetaType) const override
        {
            return hasFormat(format) ? QVariant(m_list) : QVariant();
        }

    private:
        QByteArray m_list;
    };
    // A drag whose address list is these bytes, as its source wrote them.
    bool dropUriList(const QByteArray &list)
    {
        SourceBytes data(list);
        return dropData(data, {});
    }
    bool dropData(QMimeData &data, QList<int> answers)
    {
        boxes().clear();
        boxes().answers = answers;
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table, &dropped);
        QCoreApplication::processEvents();
        return dropped.isAccepted();
    }
};

TEST_F(ParaFileDrop, ADroppedParameterFileOpensWithItsValuesInTheTable)
{
    struct Case {
        const char *name;
        const char *value;
    };
    // The content decides the layout: a ".PCL" name with a "###" header is
    // a parameter file.
    const Case cases[] = {{"sets/first.qvl", "55"}, {"sets/LIST.PCL", "66"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeQvl(c.name, {"KX120", "-0.4", "V101"}, {"0004,7", QString("0010,") + c.value});
        ASSERT_TRUE(drop({path}));
        EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
        EXPECT_EQ(value("0010"), c.value);
        EXPECT_EQ(value("0004"), "7");
        EXPECT_EQ(gridValue("0010"), FormatParaDisplay(c.value, FindParameterIndex("0010")));
        EXPECT_EQ(App.CurrentFileName, QFileInfo(path).fileName());
        EXPECT_EQ(App.LoadFolder, folder.file("sets"));
        EXPECT_TRUE(App.FileLoaded);
        EXPECT_EQ(main->CommentsBuff, "From a file");
        EXPECT_TRUE(main->windowTitle().endsWith(Msg(1) + QFileInfo(path).fileName() + " (KX120-0.4)"));
    }
}

TEST_F(ParaFileDrop, APathLongerThan254CharactersOpensWhole)
{
    QString relative = "deep";
    while (folder.file(relative).size() < 300)
        relative += "/a-folder-with-a-long-name";
    const QString path = writeQvl(relative + "/set.qvl", {"KX120", "-0.4", "V101"}, {"0010,77"});
    ASSERT_GT(path.size(), 300);
    ASSERT_TRUE(drop({path}));
    EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(value("0010"), "77");
    EXPECT_EQ(App.CurrentFileName, "set.qvl");
    EXPECT_EQ(App.LoadFolder, folder.file(relative));
}

TEST_F(ParaFileDrop, ARefusedDropChangesNothing)
{
    App.CurrentFileName = "before.qvl";
    const QString good = writeQvl("good.qvl", {"KX120", "-0.4", "V101"}, {"0010,88"});
    const QString other = writeFile("old.dlk", {"###", "KX120", "-0.4", "V101", "English", "c", "0", "0", "0010,88"});
    const State before = state();

    struct Case {
        const char *name;
        QStringList paths;
        QList<int> answers;
        QStringList texts;
    };
    const Case cases[] = {
        {"two files", {good, good}, {}, {Msg(79)}},
        {"another extension", {other}, {}, {Msg(67)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drop(c.paths, c.answers);
        EXPECT_EQ(boxes().texts(), c.texts);
        EXPECT_EQ(state(), before);
    }
}

// A dropped name that is no UTF-8 text, beside a file whose name holds
// U+FFFD where those bytes are: refused with the reason, nothing read or
// changed. The namesake's own name is refused as well: a drop that could not
// carry a byte of a name puts U+FFFD in its place, so a name holding it is
// never taken for a file.
TEST_F(ParaFileDrop, ANameThatIsNoTextOpensNoOtherFile)
{
    App.CurrentFileName = "before.qvl";
    const QString namesake =
        writeQvl(QStringLiteral("sets/bad") + QChar::ReplacementCharacter + "name.qvl", {"KX120", "-0.4", "V101"},
                 {"0010,77"});
    const QByteArray namesakeBytes = test::readBytes(namesake);
    const State before = state();
    // The desktop's address of the file: its bytes, "%FF" where the name's
    // byte 0xFF is.
    const QUrl raw = QUrl::fromEncoded("file://" + QFile::encodeName(folder.file("sets")).toPercentEncoding("/") +
                                       "/bad%FFname.qvl");
    ASSERT_EQ(raw.toLocalFile(), namesake) << "its text names the other file";
    dropUrls({raw});
    EXPECT_EQ(boxes().texts(), QStringList{namesake + "\n\n" + kFileNameNotText});
    EXPECT_EQ(state(), before);
    EXPECT_EQ(test::readBytes(namesake), namesakeBytes);

    drop({namesake});
    EXPECT_EQ(boxes().texts(), QStringList{namesake + "\n\n" + kFileNameNotText});
    EXPECT_EQ(state(), before);
}

// The address list of a drag: as a drag source that writes the name's bytes
// as they are, without percent-encoding them, hands it on; or as Qt makes it
// of such a list (a Qt drag source, Qt's own conversion of the drop data),
// reading it as UTF-8 text first, with U+FFFD where a byte is no text. A
// dropped name is taken exactly or refused with a box naming it: a byte
// that is no UTF-8 text is refused as its "%FF" form is, and never read as
// the namesake with U+FFFD; a name holding U+FFFD is refused; a name with a
// backslash, which the program's paths would read as a folder (its Save
// would write another file), is refused; a name of no file is named with
// the reason. "file://localhost/" and the machine's own name address a local
// file; another host is no local file, and the drag is not taken.
TEST_F(ParaFileDrop, ADroppedNameIsTakenExactlyOrRefused)
{
    App.CurrentFileName = "before.qvl";
    const QString namesake =
        writeQvl(QStringLiteral("sets/bad") + QChar::ReplacementCharacter + "name.qvl", {"KX120", "-0.4", "V101"},
                 {"0010,77"});
    const QString plain = writeQvl("sets/plain set.qvl", {"KX120", "-0.4", "V101"}, {"0010,66"});
    const QString backslash = writeQvl("sets/back\\slash.qvl", {"KX120", "-0.4", "V101"}, {"0010,55"});
    // (The file its name would stand for as a path.)
    writeQvl("sets/back/slash.qvl", {"KX120", "-0.4", "V101"}, {"0010,44"});
    const QString missing = folder.file("sets/missing.qvl");
    QFile none(missing);
    ASSERT_FALSE(none.open(QIODevice::ReadOnly));
    const QByteArray sets = QFile::encodeName(folder.file("sets"));
    const QByteArray encodedSets = sets.toPercentEncoding("/");
    const State before = state();

    enum class Source { RawBytes, QtConverted };
    struct Case {
        const char *name;
        Source source;
        QByteArray list;
        bool taken;        // the drag is accepted
        QStringList texts; // the boxes
        QString opened;    // the file now open ("": none)
        const char *value; // its 0010
    };
    const QString refused = namesake + "\n\n" + kFileNameNotText;
    const Case cases[] = {
        {"raw byte", Source::RawBytes, "file://" + sets + "/bad\xFFname.qvl\r\n", true, {refused}, "", ""},
        {"raw byte through Qt's conversion", Source::QtConverted, "file://" + sets + "/bad\xFFname.qvl\r\n", true,
         {refused}, "", ""},
        {"the namesake's own address", Source::QtConverted,
         "file://" + encodedSets + "/bad%EF%BF%BDname.qvl\r\n", true, {refused}, "", ""},
        {"raw byte from localhost", Source::RawBytes, "file://localhost" + sets + "/bad\xFFname.qvl\r\n", true,
         {refused}, "", ""},
        {"raw byte after a comment, lines ended by LF", Source::RawBytes,
         "# from a file manager\nfile://" + sets + "/bad\xFFname.qvl\n", true, {refused}, "", ""},
        {"another host", Source::RawBytes, "file://elsewhere" + encodedSets + "/plain%20set.qvl\r\n", false, {}, "",
         ""},
        {"a name of no file", Source::QtConverted, "file://" + encodedSets + "/missing.qvl\r\n", true,
         {missing + "\n\n" + none.errorString()}, "", ""},
        {"a backslash in the name", Source::QtConverted, "file://" + encodedSets + "/back%5Cslash.qvl\r\n", true,
         {backslash + "\n\n" + kFileNameBackslash}, "", ""},
        {"localhost", Source::RawBytes, "file://localhost" + encodedSets + "/plain%20set.qvl\r\n", true, {}, plain,
         "66"},
        {"LOCALHOST, a blank not encoded", Source::RawBytes, "file://LOCALHOST" + sets + "/plain set.qvl\r\n", true,
         {}, plain, "66"},
    };
    // The cases that open a file come last: nothing before them changes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.source == Source::RawBytes) {
            EXPECT_EQ(dropUriList(c.list), c.taken);
        } else {
            QMimeData data;
            data.setData("text/uri-list", c.list);
            EXPECT_EQ(dropData(data, {}), c.taken);
        }
        EXPECT_EQ(boxes().texts(), c.texts) << boxes().texts().join('|').toStdString();
        if (!c.opened.isEmpty()) {
            EXPECT_EQ(value("0010"), c.value);
            EXPECT_EQ(App.CurrentFileName, QFileInfo(c.opened).fileName());
            EXPECT_EQ(App.LoadFolder, folder.file("sets"));
            value("0010") = before.values[FindParameterIndex("0010")];
        } else {
            EXPECT_TRUE(state() == before) << App.CurrentFileName.toStdString() << " " << value("0010").toStdString();
        }
    }
}

TEST_F(ParaFileDrop, WhileMonitoringRunsNoFileIsTaken)
{
    App.CurrentFileName = "before.qvl";
    const QString path = writeQvl("sets/run.qvl", {"KX120", "-0.4", "V101"}, {"0010,99"});
    const State before = state();

    // The run locks the commands that open files, and drops with them.
    Monitor.MonitorRunning = true;
    UpdateBusyLock();
    EXPECT_FALSE(drop({path}));
    EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(state(), before);

    // A drop taken just before the run started opens nothing once it has.
    Monitor.MonitorRunning = false;
    UpdateBusyLock();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table, &dropped);
    Monitor.MonitorRunning = true;
    UpdateBusyLock();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes().shown.isEmpty());
    EXPECT_EQ(state(), before);

    // The run over, the same drop opens the file.
    Monitor.MonitorRunning = false;
    UpdateBusyLock();
    ASSERT_TRUE(drop({path}));
    EXPECT_EQ(value("0010"), "99");
    EXPECT_EQ(App.CurrentFileName, "run.qvl");
}

TEST_F(ParaFileDrop, AnOpenThatStopsLeavesTheCurrentFileAsItWas)
{
    // A file of another type is refused by the open: the current file must
    // not become the dropped one, or Save would write this set over it.
    App.CurrentFileName = "before.qvl";
    App.LoadFolder = folder.path();
    const QString path = writeFile("other/kx90.dat", {"##", "KX90(A)", "-20P4", "c", "0", "0", "0008,7000"});
    const State before = state();
    drop({path});
    EXPECT_EQ(boxes().texts(), QStringList{Msg(9) + "\nKX90(A)-20P4 " + Msg(86)});
    EXPECT_EQ(state(), before);
}

// --- File comparison ---------------------------------------------------------------

class ParaFileCompare : public ParaFileFixture {
protected:
    void SetUp() override
    {
        ParaFileFixture::SetUp();
        QVLOption.CompResult.init(true);
        QVLOption.ParaResult.init(false);
        QVLOption.CompMsgDisp.init(false);
        QVLOption.SUMode.init(false);
    }
    // Runs the command on `path` with `answers` to its boxes.
    void compare(const QString &path, QList<int> answers = {})
    {
        boxes().clear();
        boxes().fileAnswers = {path};
        boxes().answers = answers;
        PopFileCompClick(*main);
    }
    // The difference lines of a result: "<name>: <file> ,<table>  (<title>)".
    static QStringList differenceLines(const QString &result)
    {
        static const QRegularExpression line(R"(^.+: .* ,.*  \(.*\)$)");
        QStringList found;
        for (const QString &l : result.split(u'\n'))
            if (line.match(l).hasMatch())
                found << l;
        return found;
    }
};

TEST_F(ParaFileCompare, ASavedFileListsExactlyTheValuesChangedSinceAndChangesNothing)
{
    QVLOption.SaveNotChgPara.init(false);
    const QString path = folder.file("saved.qvl");
    ASSERT_TRUE(SaveParaFile(path, "saved comment", false).ok);

    // The table moves on; the current file is another one.
    const QStringList changed{"0001", "0004", "0008"};
    value("0001") = "2";
    value("0004") = "5";
    value("0008") = "6000";
    table->InitParaTable(false, true, true);
    App.CurrentFileName = "current.qvl";
    App.LoadFolder = folder.file("current");
    main->CommentsBuff = "current comment";
    main->CommentsChk = true;
    Model.BlindCount = 3;
    main->setWindowTitle(DriveCaption() + ' ' + Msg(1) + "current.qvl");
    const State before = state();
    const QStringList grid = [this] {
        QStringList g;
        for (const char *c : {"0001", "0004", "0008"})
            g << gridValue(c);
        return g;
    }();

    test::UserAtTheWindows user;
    compare(path);
    EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(boxes().fileRequests.size(), 1);
    EXPECT_EQ(boxes().fileRequests[0].title, "File to Compare");
    EXPECT_EQ(boxes().fileRequests[0].folder, folder.file("current"));
    EXPECT_EQ(user.runs, 1);
    EXPECT_EQ(Model.WorkMode, 3);
    EXPECT_EQ(Model.CompareStartLine, 8);
    EXPECT_TRUE(Model.CompareCapaParams);
    ASSERT_EQ(user.results.size(), 1);
    const QStringList lines = differenceLines(user.results[0]);
    ASSERT_EQ(lines.size(), changed.size()) << user.results[0].toStdString();
    for (int i = 0; i < changed.size(); ++i) {
        const int index = FindParameterIndex(changed[i]);
        EXPECT_TRUE(lines[i].endsWith('(' + Model.Parameters->ParaDat.Cells(PD::FName, index + 1) + ')'))
            << lines[i].toStdString();
    }
    // Nothing of the table or the current file changed.
    EXPECT_EQ(state(), before);
    EXPECT_EQ((QStringList{gridValue("0001"), gridValue("0004"), gridValue("0008")}), grid);
    EXPECT_EQ(ResultForm1, nullptr);
    EXPECT_FALSE(Model.WorkStarted);
}

// The transfer window's last word on a comparison of the whole set says
// what the comparison found: no difference, or how many values differ,
// never that there was no error beside a list of differences.
TEST_F(ParaFileCompare, TheLastWordSaysWhatTheComparisonFound)
{
    QVLOption.ParaResult.init(true);
    QVLOption.SaveNotChgPara.init(false);
    const QString path = folder.file("whole.qvl");
    ASSERT_TRUE(SaveParaFile(path, "", false).ok);
    const struct {
        const char *name;
        QStringList changed;
        QString status;
        QString hint; // Label2, empty when hidden
    } cases[] = {
        {"the same set", {}, "No error in the comparison.", "No Different Value."},
        {"two values changed since", {"0001", "0004"}, "The comparison found 2 different value(s).", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &comNo : c.changed)
            value(comNo) = QString::number(value(comNo).toInt() + 1);
        table->InitParaTable(false, true, true);
        // The user reads the window's words before OK.
        QString status, hint;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            if (WorkBar && WorkBar->isVisible() && WorkBar->Button2->isVisible() && status.isEmpty()) {
                status = WorkBar->Label1->text();
                hint = WorkBar->Label2->isVisible() ? WorkBar->Label2->text() : QString();
            }
        });
        reader.start(1);
        test::UserAtTheWindows user;
        compare(path);
        EXPECT_EQ(user.runs, 1);
        EXPECT_EQ(status.toStdString(), c.status.toStdString());
        EXPECT_EQ(hint.toStdString(), c.hint.toStdString());
        EXPECT_EQ(differenceLines(user.results.join('\n')).size(), c.changed.size());
    }
}

// A file saved at another time unit or multi-rating than the table's: the
// values are compared in what they mean (seconds, amps), each file's in its
// own unit, and a difference is written in each side's format; the table
// keeps its own definitions.
TEST_F(ParaFileCompare, AFileAtOtherSettingsIsComparedInWhatItsValuesMean)
{
    ASSERT_EQ(value("0519"), "1");
    ASSERT_EQ(value("0311"), "1");
    value("0009") = "100";  // 10.0 s
    value("0010") = "100";  // 10.0 s
    value("0500") = "100";  // 10.0 s
    value("0017") = "1000"; // 100.0 % of HD's 3.0 A
    value("0601") = "1000"; // 100.0 % of 3.0 A
    table->InitParaTable(false, true, true);
    // At 0.01 s and ND (rated 3.5 A at -0.4).
    const QString path = writeQvl("other.qvl", {"KX120", "-0.4", "V101"},
                                  {"0519,2,0,1", "0311,2,0,1", "0009,2000,0,1", "0010,1000,0,1", "0500,100,0,1",
                                   "0017,1000,0,1", "0601,857,0,1"});
    const StringGrid paraDat = Model.Parameters->ParaDat;
    const QStringList before = values();

    test::UserAtTheWindows user;
    compare(path);
    ASSERT_EQ(user.results.size(), 1);
    const QStringList lines = differenceLines(user.results[0]);
    const auto line = [&lines](const char *title) {
        for (const QString &l : lines)
            if (l.trimmed().startsWith(title))
                return l;
        return QString();
    };
    const struct {
        const char *title;
        const char *listed; // the two columns, or none: the same meaning
    } rows[] = {
        {"F009", R"(: +20\.00 , +10\.0  \()"},  // 20 s against 10 s
        {"F010", nullptr},                      // 10 s either way
        {"F500", R"(: +1\.00 , +10\.0  \()"},   // the same raw value: 1 s against 10 s
        {"F017", R"(: +3\.50A , +3\.00A  \()"}, // 100 % of 3.5 A against 100 % of 3.0 A
        {"F601", nullptr},                      // 85.7 % of 3.5 A is 3.00 A
    };
    for (const auto &r : rows) {
        const QString found = line(r.title);
        if (r.listed) {
            EXPECT_TRUE(QRegularExpression(QLatin1String(r.listed)).match(found).hasMatch())
                << r.title << ": " << user.results[0].toStdString();
        } else {
            EXPECT_TRUE(found.isEmpty()) << found.toStdString();
        }
    }
    EXPECT_FALSE(line("F519").isEmpty()) << user.results[0].toStdString();
    EXPECT_EQ(values(), before);
    for (int r = 1; r <= Model.ParaLastIndex + 1; ++r)
        for (int c : {PD::TMul, PD::Mul, PD::High, PD::Default})
            ASSERT_EQ(Model.Parameters->ParaDat.Cells(c, r), paraDat.Cells(c, r)) << r << ' ' << c;
}

TEST_F(ParaFileCompare, AnOlderSingleMarkFileIsComparedWithItsCapacityParametersUnasked)
{
    const QString capaValue = value("0009");
    const QString other = QString::number(capaValue.toInt() + 1);
    const QString path = writeFile("one.dat", {"#", "KX120", "-0.75", "No Comments.", "0009," + other});
    test::UserAtTheWindows user;
    compare(path);
    EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(user.runs, 1);
    EXPECT_EQ(Model.CompareStartLine, 4);
    EXPECT_TRUE(Model.CompareCapaParams);
    ASSERT_EQ(user.results.size(), 1);
    ASSERT_EQ(differenceLines(user.results[0]).size(), 1) << user.results[0].toStdString();
    EXPECT_EQ(value("0009"), capaValue);
}

// A short file against the table: the rows the file lacks are listed as
// missing from the file; no drive takes part, so nothing says the drive
// lacks them.
TEST_F(ParaFileCompare, AShortFileListsTheRowsItLacksAsMissingFromTheFile)
{
    const QString path = writeQvl("short.qvl", {"KX120", "-0.4", "V101"},
                                  {"0001," + value("0001"), "0002," + value("0002"), "0003," + value("0003")});
    boxes().fileAnswers = {path};
    test::UserAtTheWindows user;
    FileCompMenuAdd(*main)->trigger();
    ASSERT_EQ(user.runs, 1);
    ASSERT_EQ(user.results.size(), 1);
    const QStringList report = user.results[0].split(u'\n');
    EXPECT_FALSE(report.contains("* Parameters not exist in Inverter")) << user.results[0].toStdString();
    const qsizetype heading = report.indexOf("* Parameters not exist in File");
    ASSERT_GE(heading, 0) << user.results[0].toStdString();
    // Every other row of the standard range follows it, by number and value.
    EXPECT_EQ(report.value(heading + 1), "0000: " + value("0000"));
    EXPECT_EQ(report.value(heading + 2), "0004: " + value("0004"));
    EXPECT_EQ(report.size() - heading - 1, Model.UserParaLastIndex + 1 - 3) << user.results[0].toStdString();
    EXPECT_TRUE(differenceLines(user.results[0]).isEmpty()) << user.results[0].toStdString();
}

TEST_F(ParaFileCompare, TheHeaderDecidesWhetherAndHowTheComparisonRuns)
{
    struct Case {
        const char *name;
        QStringList lines;
        QList<int> answers;
        QStringList texts; // the boxes, in order
        bool runs;
        int capacityParams; // -1: left as it was (clear)
        int startLine;
    };
    const QString capaQuestion = Msg(10) + "\n* KX120-0.75 (V101) " + Msg(87) + "\n\n" + Msg(11) + '\n' + Msg(12) +
                                 '\n' + Msg(13);
    const QStringList data{"English", "c", "0", "0", "0001,1"};
    const Case cases[] = {
        {"four marks", QStringList{"####", "KX120", "-0.4", "V101"} + data, {}, {Msg(67)}, false, -1, 0},
        {"leading blank", QStringList{" ###", "KX120", "-0.4", "V101"} + data, {}, {Msg(67)}, false, -1, 0},
        {"header cut short", {"###", "KX120", "-0.4"}, {}, {Msg(67)}, false, -1, 0},
        {"type in another case",
         QStringList{"###", "kx120", "-0.4", "V101"} + data,
         {},
         {Msg(9) + "\nkx120-0.4 (V101) " + Msg(86)},
         false,
         -1,
         0},
        {"older type", {"##", "KX90(A)", "-20P4", "c", "0", "0", "0001,1"}, {}, {Msg(9) + "\nKX90(A)-20P4 " + Msg(86)},
         false, -1, 0},
        {"capacity, Cancel", QStringList{"###", "KX120", "-0.75", "V101"} + data, {IdCancel}, {capaQuestion},
         false, 1, 0},
        {"capacity, No", QStringList{"###", "KX120", "-0.75", "V101"} + data, {IdNo}, {capaQuestion}, true,
         0, 8},
        {"capacity, Yes", QStringList{"###", "KX120", "-0.75", "V101"} + data, {IdYes}, {capaQuestion}, true,
         1, 8},
        {"older capacity, No",
         {"##", "KX120", "-0.75", "c", "0", "0", "0001,1"},
         {IdNo},
         {Msg(10) + "\n* KX120-0.75 " + Msg(87) + "\n\n" + Msg(11) + '\n' + Msg(12) + '\n' + Msg(13)},
         true,
         0,
         6},
        {"CPU version, OK", QStringList{"###", "KX120", "-0.4", "V100"} + data, {IdOk},
         {Msg(14) + "\n* KX120-0.4 (V100) " + Msg(87)}, true, 1, 8},
        {"CPU version, Cancel", QStringList{"###", "KX120", "-0.4", "V100"} + data, {IdCancel},
         {Msg(14) + "\n* KX120-0.4 (V100) " + Msg(87)}, false, 1, 0},
        {"another language", QStringList{"###", "KX120", "-0.4", "V101", "Deutsch", "c", "0", "0", "0001,1"}, {},
         {}, true, 1, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model.CompareCapaParams = false;
        test::UserAtTheWindows user;
        compare(writeFile("cases.qvl", c.lines), c.answers);
        EXPECT_EQ(boxes().texts(), c.texts);
        EXPECT_EQ(user.runs, c.runs ? 1 : 0);
        EXPECT_EQ(Model.CompareStartLine, c.startLine);
        EXPECT_EQ(Model.CompareCapaParams, c.capacityParams == 1);
        // The capacity question goes where the system puts it; the others
        // are placed as the main window places its boxes.
        for (const auto &shown : boxes().shown)
            EXPECT_EQ(shown.request.placement.isDefault(), shown.request.text.startsWith(Msg(10)));
        EXPECT_FALSE(WorkBar->isVisible());
        EXPECT_EQ(ResultForm1, nullptr);
    }
}

TEST_F(ParaFileCompare, WithoutTheResultOptionsNoResultWindowShows)
{
    QVLOption.CompResult.init(false);
    QVLOption.ParaResult.init(false);
    test::UserAtTheWindows user;
    compare(writeQvl("diff.qvl", {"KX120", "-0.4", "V101"}, {"0001,5"}));
    EXPECT_EQ(user.runs, 1);
    EXPECT_TRUE(user.results.isEmpty());
    EXPECT_EQ(ResultForm1, nullptr);
}

TEST_F(ParaFileCompare, CancelInTheDialogOrAFileThatCannotBeReadRunsNothing)
{
    MainData.FileBuffer1 = {"left over"};
    Model.CompareStartLine = 8;
    test::UserAtTheWindows user;
    compare(QString());
    EXPECT_TRUE(boxes().shown.isEmpty());
    EXPECT_TRUE(MainData.FileBuffer1.isEmpty());
    EXPECT_EQ(Model.CompareStartLine, 0);

    compare(folder.file("missing.qvl"));
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().shown[0].request.text.startsWith(folder.file("missing.qvl")));
    EXPECT_EQ(user.runs, 0);
}

TEST_F(ParaFileCompare, TheMenuItemFollowsParameterComparison)
{
    QAction *item = FileCompMenuAdd(*main);
    EXPECT_EQ(item->objectName(), "PopFileComp");
    EXPECT_EQ(item->text(), "Parameter File Comparison");
    const QList<QAction *> items = main->ParameterMenu->actions();
    const qsizetype at = items.indexOf(main->PopComp);
    ASSERT_GE(at, 0);
    EXPECT_EQ(items.value(at + 1), item);
}

} // namespace
