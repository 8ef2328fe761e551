// The start with a parameter file argument on the KX120 sample: the checks
// that refuse a file before anything changes, the language check, the
// replacement of a type that is not installed, a number the type does not
// know, the identification of a capacity left open, and the main window's
// state after the file is opened.

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "AppTestSupport.h"
#include "app/QVL_Main.h"
#include "app/StartWithFile.h"
#include "app/StartWithFileMain.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "support/ProgramFolder.h"

using namespace qvl;
using Outcome = FileStartResult::Outcome;

namespace {

class StartWithFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A second language (with the same code, so that the sample's
        // tables serve it), so that [Default] LangNo shows the file's.
        IniFile ini(App.ProgramIniPath);
        ini.writeString("Language", "Englisch", "2");
        folder.write("lng/Englisch.ini", test::readBytes(folder.file("lng/English.ini")));
    }
    // A fresh program state for the next case of a table.
    void restart()
    {
        test::resetGlobals();
        setProgramFolder(folder.path());
        setMessageService(&folder.boxes);
        setClock(&folder.fakeClock);
        boxes().clear();
    }

    // A "###" file: header lines 1 to 7 after the mark, then the data lines.
    QString writeFile(const QString &name, const QStringList &header, const QStringList &data,
                      const QString &mark = "###")
    {
        QStringList lines{mark};
        lines << header << data;
        EXPECT_TRUE(writeTextLines(folder.file(name), lines));
        return folder.file(name);
    }
    static QStringList header(const QString &type, const QString &capa, const QString &cpu,
                              const QString &language = "English", const QString &blindCount = "0")
    {
        return {type, capa, cpu, language, "No Comments.", "0", blindCount};
    }
    QString value(const QString &comNo) const
    {
        return Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex(comNo) + 1);
    }
    ScriptedMessageService &boxes() { return folder.boxes; }

    test::ProgramFolder folder;
};

TEST_F(StartWithFileTest, AFileIsRefusedBeforeAnythingChanges)
{
    const QStringList good = header("KX120", "-0.4", "V101");
    struct Case {
        const char *what;
        QString file;         // written unless `missing`
        QStringList lines;    // header and data lines after the mark
        QString mark;
        QString caption;
        bool missing = false;
        QString shown = kFileStartRefused; // what the box says
    } cases[] = {
        {"another extension, checked before reading", "p.txt", good, "###", kFileTypeErrorCaption},
        {"a missing file", "gone.qvl", good, "###", kDataErrorCaption, true},
        {"an older header", "old.qvl", good, "##", kDataErrorCaption},
        {"a blind count that is no number", "b.qvl", header("KX120", "-0.4", "V101", "English", "x"), "###",
         kDataErrorCaption},
        {"a value that is no number", "v.qvl", good + QStringList{"0008,7000", "0009,1e3"}, "###",
         kDataErrorCaption},
        {"a capacity leading out of the folder", "c.qvl", header("KX120", "-0.4/../../../x", "V101"), "###",
         kDataErrorCaption},
        {"a language that is not offered", "l.qvl", header("KX120", "-0.4", "V101", "Klingon"), "###",
         kLanguageErrorCaption},
    };
    const QByteArray iniBefore = test::readBytes(App.ProgramIniPath);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        App.StartupAbort = false;
        boxes().clear();
        const QString path = c.missing ? folder.file(c.file) : writeFile(c.file, c.lines, {}, c.mark);
        if (c.caption == kFileTypeErrorCaption)
            QFile::remove(path); // the name alone decides
        const FileStartResult r = StartWithFile(path);
        EXPECT_EQ(r.outcome, Outcome::Aborted);
        EXPECT_TRUE(App.StartupAbort);
        ASSERT_EQ(boxes().shown.size(), 1) << boxes().texts().join('|').toStdString();
        EXPECT_EQ(boxes().shown[0].request.text, c.shown);
        EXPECT_EQ(boxes().shown[0].request.caption, c.caption);
        EXPECT_EQ(Model.Parameters, nullptr);
        EXPECT_TRUE(boxes().fileRequests.isEmpty());
        EXPECT_EQ(test::readBytes(App.ProgramIniPath), iniBefore);
    }
}

// A start with a name that is no UTF-8 text, beside a file whose name holds
// U+FFFD where those bytes are (the text the system makes of the first):
// refused before any file is read, with the reason; the namesake is neither
// read nor written. By its own name the namesake opens.
TEST_F(StartWithFileTest, ANameThatIsNoTextOpensNoOtherFile)
{
    const QStringList good = header("KX120", "-0.4", "V101");
    const QString namesake = writeFile(QStringLiteral("bad") + QChar::ReplacementCharacter + "name.qvl", good, {"0009,77"});
    const QByteArray raw = QFile::encodeName(folder.path()) + "/bad\xffname.qvl";
    {
        const QByteArray bytes = "###\r\n" + good.join("\r\n").toLatin1() + "\r\n0009,55\r\n";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
        ::close(fd);
    }
    // Any write to the namesake would show in its time as well as its bytes.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile f(namesake);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QByteArray namesakeBytes = test::readBytes(namesake);
    const QByteArray iniBefore = test::readBytes(App.ProgramIniPath);

    const char *argv[] = {"qarvelt", raw.constData()};
    const QStringList arguments = ProgramArguments(2, argv);
    EXPECT_TRUE(FileArgumentNotText());
    ASSERT_EQ(arguments.value(1), namesake) << "the text the system makes of the bytes names the other file";
    TMain main;
    main.FormCreate(arguments);
    EXPECT_TRUE(App.StartupAbort);
    ASSERT_EQ(boxes().shown.size(), 1) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(boxes().shown[0].request.text, kFileStartRefused + "\n\n" + namesake + "\n" + kFileNameNotText);
    EXPECT_EQ(boxes().shown[0].request.caption, kDataErrorCaption);
    EXPECT_EQ(Model.Parameters, nullptr);
    EXPECT_TRUE(App.CurrentFileName.isEmpty());
    EXPECT_EQ(test::readBytes(App.ProgramIniPath), iniBefore);
    EXPECT_EQ(test::readBytes(namesake), namesakeBytes);
    EXPECT_EQ(QFileInfo(namesake).lastModified(), old);

    // The namesake by its own bytes: a name like any other.
    restart();
    const QByteArray own = QFile::encodeName(namesake);
    const char *ownArgv[] = {"qarvelt", own.constData()};
    const QStringList ownArguments = ProgramArguments(2, ownArgv);
    EXPECT_FALSE(FileArgumentNotText());
    const FileStartResult r = StartWithFile(FileArgument(ownArguments));
    ASSERT_EQ(r.outcome, Outcome::Opened) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(value("0009"), "77");
    // The folder's own clean-up reads names as text: this one it cannot.
    ::unlink(raw.constData());
}

TEST_F(StartWithFileTest, AnUpperCaseExtensionOpensTheFileWithItsValuesAndLanguage)
{
    const QString path = writeFile("SET.QVL", {"KX120", "-0.75", "V101", "Englisch", "Pump 3", "0", "2"},
                                   {"0008,7000,1,1", "0009,77,,0", "0311,2"});
    App.SaveFolder = "/elsewhere";
    const FileStartResult r = StartWithFile(path);
    ASSERT_EQ(r.outcome, Outcome::Opened) << boxes().texts().join('|').toStdString();
    EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    EXPECT_TRUE(App.OpenedWithFile);
    EXPECT_EQ(Model.CurrentInverter.CapaForm, "-0.75");
    EXPECT_EQ(Model.CurrentInverter.CpuNo, "101");
    EXPECT_EQ(value("0008"), "7000");
    EXPECT_EQ(value("0009"), "77");
    EXPECT_EQ(value("0311"), "2");
    const int row = FindParameterIndex("0009") + 1;
    EXPECT_EQ(Model.Parameters->UPara.Cells(UP::SelectIndex, row), "0");
    // A blind count of 2: a line not marked "1" is blind.
    EXPECT_EQ(Model.Parameters->UPara.Cells(UP::BlindIndex, row), "1");
    EXPECT_EQ(Model.Parameters->BlindSnapshot[static_cast<size_t>(row)], "1");
    EXPECT_EQ(Model.BlindCount, 2);
    EXPECT_TRUE(r.commentStaged);
    EXPECT_EQ(r.comment, "Pump 3");
    EXPECT_EQ(App.LanguageName, "Englisch");
    EXPECT_EQ(IniFile(App.ProgramIniPath).readInteger("Default", "LangNo", -1), 1);
    // The remembered folders are not read: saving and monitoring start in
    // the program folder.
    EXPECT_EQ(App.SaveFolder, App.AppDir);
    EXPECT_EQ(Monitor.MonitorFolder, App.AppDir);
    EXPECT_EQ(App.CurrentFileName, "SET.QVL");
}

TEST_F(StartWithFileTest, NumbersTheirRowsCannotHoldAreNamedAndTheRestIsTaken)
{
    const QString path = writeFile("big.qvl", header("KX120", "-0.4", "V101"),
                                   {"0000,99999999999999999999", "0006,-2147483649", "0009,77",
                                    "0010," + QString(5 * 1000 * 1000, u'9'), "0011,4294967296"});
    TMain main;
    StartWithFileArgument(main, path);
    ASSERT_FALSE(App.StartupAbort) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(value("0009"), "77");
    for (const char *comNo : {"0000", "0006", "0010", "0011"})
        EXPECT_EQ(value(comNo), GetShipmentValue(comNo)) << comNo;
    // One box after the values are in names every refused field, and the
    // line too long to be read.
    ASSERT_EQ(boxes().shown.size(), 1) << boxes().texts().join('|').toStdString();
    const QString text = boxes().shown[0].request.text;
    EXPECT_TRUE(text.contains("line 12: longer than 256 characters, not read: 0010," + QString(55, u'9') + "...\n"))
        << text.toStdString();
    const QStringList lines = text.split(u'\n');
    EXPECT_EQ(lines.mid(lines.indexOf(Msg(41)) + 2).join('|').toStdString(),
              QStringList({"0000 = 99999999999999999999", "0006 = -2147483649", "0011 = 4294967296"})
                  .join('|')
                  .toStdString());
}

TEST_F(StartWithFileTest, ATypeNotInstalledLoadsTheFirstTypeWithTheWarning)
{
    const QString first = [] {
        I_TypeFormSet();
        return MainData.I_TypeForm.value(0);
    }();
    const QString path = writeFile("other.qvl", header("KX999", "-5.5", "V900"), {"0008,7000"});
    const FileStartResult r = StartWithFile(path);
    ASSERT_EQ(r.outcome, Outcome::Opened) << boxes().texts().join('|').toStdString();
    EXPECT_TRUE(r.typeReplaced);
    EXPECT_EQ(Model.CurrentInverter.TypeForm, first);
    ASSERT_EQ(boxes().shown.size(), 1);
    const QString text = boxes().shown[0].request.text;
    EXPECT_TRUE(text.contains("Inverter Info. of file :KX999-5.5, CPU Ver.V900")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("Necessary Type data :KX999(V900)")) << text.toStdString();
    EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Warning);
}

TEST_F(StartWithFileTest, AnUnknownNumberLeadsToTheStartupForm)
{
    // The file's own type: message 67 first. A replaced type: no message
    // beyond the replacement's warning.
    struct Case {
        const char *what;
        QStringList header;
        QStringList expectedTexts;
    } cases[] = {
        {"own type", header("KX120", "-0.4", "V101"), {Msg(67)}},
        {"replaced type", header("KX999", "-0.4", "V900"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        const QString path = writeFile("unknown.qvl", c.header, {"0008,7000", "ZZ99,1", "0009,77"});
        const FileStartResult r = StartWithFile(path);
        EXPECT_EQ(r.outcome, Outcome::ToStartupForm);
        EXPECT_FALSE(App.StartupAbort);
        QStringList texts = boxes().texts();
        if (r.typeReplaced)
            texts.removeFirst();
        EXPECT_EQ(texts, c.expectedTexts);
        // The lines before it stay applied.
        EXPECT_EQ(value("0008"), "7000");
    }
}

TEST_F(StartWithFileTest, ACapacityLeftOpenIsIdentifiedFromTheFilesValues)
{
    const QStringList ident{"FB07,120", "FB72,1", "FE08,101", "FE09,0", "FB05,2", "FB06,0"};
    const FileStartResult found =
        StartWithFile(writeFile("found.qvl", header("KX120", kCapacityLeftOpen, "V101"), ident));
    ASSERT_EQ(found.outcome, Outcome::Opened) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(Model.CurrentInverter.CapaForm, "-0.75");
    EXPECT_EQ(found.fileCapa, "-0.75");
}

TEST_F(StartWithFileTest, ACapacityTheTypeDoesNotListIsAskedForAndNeverMadeAPath)
{
    // The identification finds nothing: the header's lines stand, and
    // "-xxxxP" names no file; neither does a capacity the type lacks.
    for (const QString &capa : {kCapacityLeftOpen, QString("-9.9")}) {
        SCOPED_TRACE(capa.toStdString());
        restart();
        boxes().fileAnswers = {QString()}; // the user cancels the capacity file dialog
        const FileStartResult r =
            StartWithFile(writeFile("open.qvl", header("KX120", capa, "V101"), {"FB07,999", "FE08,999"}));
        EXPECT_EQ(r.outcome, Outcome::Aborted);
        EXPECT_EQ(r.fileCapa, capa);
        EXPECT_EQ(Model.CurrentInverter.CapaNo, "Not_Support_Form");
        EXPECT_EQ(boxes().fileRequests.size(), 1);
        EXPECT_FALSE(Model.CapFilePath.contains(capa)) << Model.CapFilePath.toStdString();
    }

    // Choosing a capacity file of the type takes its capacity.
    restart();
    boxes().fileAnswers = {folder.file("dat/KX120_V101/KX120-1.5.cap")};
    const FileStartResult r =
        StartWithFile(writeFile("open.qvl", header("KX120", "-9.9", "V101"), {"0008,7000"}));
    ASSERT_EQ(r.outcome, Outcome::Opened) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(Model.CurrentInverter.CapaForm, "-1.5");
    EXPECT_NE(Model.CurrentInverter.CapaNo, "Not_Support_Form");
}

TEST_F(StartWithFileTest, TheMainWindowShowsTheOpenedFile)
{
    const QString path = writeFile("set.qvl", header("KX120", "-0.4", "V101"), {"0008,7000"});
    TMain main;
    main.setCommandAvailable(main.ParaSaveOverWrite, true);
    main.setCommandEnabled(main.ParaSaveOverWrite, false);
    StartWithFileArgument(main, path);
    ASSERT_FALSE(App.StartupAbort) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(main.windowTitle(), "QARVELT KX120-0.4 (CPU Ver.V101) " + Msg(1) + "set.qvl (KX120-0.4)");
    EXPECT_TRUE(main.ParaSaveOverWrite->isEnabled());
    EXPECT_TRUE(main.AssOp);
    EXPECT_FALSE(main.CommentsChk);
    EXPECT_TRUE(main.CommentsBuff.isEmpty());
}

} // namespace
