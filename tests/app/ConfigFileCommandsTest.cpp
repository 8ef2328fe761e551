// The configuration files through the main window's Save As, Save and Open
// on the KX120 sample (it offers both the writer-unit and the keypad
// filter): each saves and opens again to the same table, Save confirms a
// writer-unit file in the dialog and writes a keypad file at once, Save As
// proposes the keypad's next free name, and a writer-unit file whose
// checksum does not match or whose drive cannot be identified is asked
// about or refused.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

#include "AppTestSupport.h"
#include "app/FileCommands.h"
#include "app/QVL_Main.h"
#include "files/FileState.h"
#include "files/WriterUnitFile.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"
#include "table/QVL_ParaTable.h"

using namespace qvl;

namespace {

class ConfigFileCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::loadSampleDrive(folder));
        App.CurrentFileName.clear();
        Monitor.MonitorFolder = folder.file("monitor");

        table = test::makeFileWindows(main);
    }

    void edit(const QString &comNo, int v)
    {
        Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex(comNo) + 1) = QString::number(v);
        UpdateChangedFlag(comNo, v);
        table->Table.EditCount++;
    }
    QStringList values() const
    {
        QStringList s;
        for (int r = 1; r <= Model.ParaLastIndex + 1; ++r)
            s << Model.Parameters->ParaDat.Cells(PD::ComNo, r) + '=' + Model.Parameters->UPara.Cells(UP::Value, r);
        return s;
    }
    // Save As under `name` with the filter the dialog shows.
    void saveAs(const QString &name, int filterIndex)
    {
        boxes().clear();
        main->SaveDialog1.filterIndex = filterIndex;
        boxes().fileAnswers = {folder.file(name)};
        ParaSaveChangeNameClick(*main);
    }
    void open(const QString &path, QList<int> answers = {})
    {
        boxes().clear();
        boxes().fileAnswers = {path};
        boxes().answers = answers;
        ParaOpenClick(*main);
    }
    QString caption(const QString &file) const
    {
        return "QARVELT KX120-0.4 (CPU Ver.V101) " + Msg(1) + file;
    }
    // The writer-unit file's bytes with its checksum made to fit again.
    static QByteArray resealed(QByteArray bytes)
    {
        const qsizetype at = bytes.indexOf("<!--ChecksumData::");
        QString sum;
        Hex16Field(CalcCrc16(0xFFFF, bytes.left(at)), &sum);
        return bytes.left(at) + "<!--ChecksumData::" + sum.toLatin1() + "-->\n\r\n";
    }
    // A writer-unit file of the set with one of its texts replaced.
    QString changedCopy(const QString &name, const QByteArray &from, const QByteArray &to, bool reseal)
    {
        QByteArray bytes = test::readBytes(folder.file("unit.cfg"));
        EXPECT_TRUE(bytes.contains(from));
        bytes.replace(from, to);
        folder.write(name, reseal ? resealed(bytes) : bytes);
        return folder.file(name);
    }
    ScriptedMessageService &boxes() { return folder.boxes; }

    test::ProgramFolder folder;
    std::unique_ptr<TMain> main;
    TParameter *table = nullptr;
};

TEST_F(ConfigFileCommands, AWriterUnitFileSavesAndOpensToTheSameTable)
{
    edit("0009", 123);
    edit("A002", 900);
    const QStringList saved = values();
    saveAs("unit.cfg", 3);
    ASSERT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    QStringList lines;
    ASSERT_TRUE(readTextLines(folder.file("unit.cfg"), &lines));
    EXPECT_EQ(lines.value(3), "Created By QARVELT");
    EXPECT_EQ(lines.value(5), "<Device DeviceSlot=\"0\" DeviceID=\"KX120-STD\">");
    EXPECT_EQ(lines.value(7), "FB070078FB050001FB720001FE080065");
    EXPECT_EQ(App.CurrentFileName, "unit.cfg");
    EXPECT_EQ(main->windowTitle(), caption("unit.cfg"));
    EXPECT_FALSE(FileState.KeypadFileOpen);
    EXPECT_EQ(table->Table.EditCount, 0);

    edit("0009", 5);
    edit("A002", 1);
    open(folder.file("unit.cfg"), {IdOk});
    EXPECT_EQ(boxes().texts(), QStringList{Msg(119)});
    EXPECT_EQ(values(), saved);
    EXPECT_EQ(main->windowTitle(), caption("unit.cfg (KX120-0.4)"));
    EXPECT_TRUE(App.FileLoaded);
    EXPECT_FALSE(main->ParaSaveOverWrite->isEnabled());

    // Save confirms a writer-unit file in the dialog, preset to its filter.
    main->setCommandEnabled(main->ParaSaveOverWrite, true);
    edit("0009", 77);
    boxes().clear();
    boxes().fileAnswers = {QString()};
    const QByteArray before = test::readBytes(folder.file("unit.cfg"));
    ParaSaveOverWriteClick(*main);
    ASSERT_EQ(boxes().fileRequests.size(), 1);
    EXPECT_EQ(boxes().fileRequests[0].filterIndex, 3);
    EXPECT_EQ(boxes().fileRequests[0].fileName, "unit.cfg");
    EXPECT_EQ(test::readBytes(folder.file("unit.cfg")), before);
    EXPECT_GT(table->Table.EditCount, 0);

    boxes().clear();
    boxes().fileAnswers = {folder.file("unit.cfg")};
    ParaSaveOverWriteClick(*main);
    EXPECT_NE(test::readBytes(folder.file("unit.cfg")), before);
    EXPECT_EQ(table->Table.EditCount, 0);
}

TEST_F(ConfigFileCommands, AKeypadFileSavesAndOpensToTheSameTable)
{
    edit("0009", 321);
    edit("A002", 901);
    const QStringList saved = values();
    saveAs("KX120-0.4#0.cfg", 4);
    ASSERT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    const QByteArray bytes = test::readBytes(folder.file("KX120-0.4#0.cfg"));
    EXPECT_EQ(bytes.size(), (Model.ParaLastIndex + 1) * 4);
    EXPECT_TRUE(FileState.KeypadFileOpen);
    EXPECT_EQ(main->windowTitle(), caption("KX120-0.4#0.cfg"));

    edit("0009", 5);
    edit("A002", 1);
    open(folder.file("KX120-0.4#0.cfg"), {IdOk});
    EXPECT_EQ(boxes().texts(), QStringList{Msg(119)});
    EXPECT_EQ(values(), saved);
    EXPECT_TRUE(FileState.KeypadFileOpen);
    EXPECT_EQ(main->windowTitle(), caption("KX120-0.4#0.cfg (KX120-0.4)"));

    // Save writes a keypad file at once.
    main->setCommandEnabled(main->ParaSaveOverWrite, true);
    edit("0009", 78);
    boxes().clear();
    ParaSaveOverWriteClick(*main);
    EXPECT_TRUE(boxes().fileRequests.isEmpty());
    EXPECT_NE(test::readBytes(folder.file("KX120-0.4#0.cfg")), bytes);

    // Save As proposes the next free keypad name.
    boxes().clear();
    boxes().fileAnswers = {QString()};
    ParaSaveChangeNameClick(*main);
    ASSERT_EQ(boxes().fileRequests.size(), 1);
    EXPECT_EQ(boxes().fileRequests[0].filterIndex, 4);
    EXPECT_EQ(boxes().fileRequests[0].fileName, "KX120-0.4#1.cfg");

    // The same records named for another capacity, opened without the
    // capacity parameters: the caption names no capacity.
    test::writeBytes(folder.file("KX120-0.75#0.cfg"), bytes);
    table->Table.EditCount = 0;
    open(folder.file("KX120-0.75#0.cfg"), {IdNo});
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().shown[0].request.text.startsWith(Msg(10)));
    EXPECT_EQ(main->windowTitle(), caption("KX120-0.75#0.cfg (KX120)"));
}

// The keypad knows its files by their names, <type><capacity>#<n>.cfg:
// saved under another name, a keypad file would not be opened again as
// this drive's. Save As says so and asks; No writes nothing.
TEST_F(ConfigFileCommands, AKeypadFileNamedOtherwiseIsAskedAbout)
{
    edit("0009", 321);
    const struct {
        const char *name;
        bool asked;
    } cases[] = {
        {"KX120-0.4#7.cfg", false}, {"kx120-0.4#8.cfg", false}, {"mine.cfg", true},
        {"KX120-0.75#0.cfg", true}, {"KX120-0.4.cfg", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        App.CurrentFileName.clear();
        for (const int answer : c.asked ? QList<int>{IdNo, IdYes} : QList<int>{IdYes}) {
            QFile::remove(folder.file(c.name));
            boxes().clear();
            boxes().answers = {answer};
            main->SaveDialog1.filterIndex = 4;
            boxes().fileAnswers = {folder.file(c.name)};
            ParaSaveChangeNameClick(*main);
            if (!c.asked) {
                EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
            } else {
                ASSERT_EQ(boxes().shown.size(), 1);
                const MessageRequest &box = boxes().shown[0].request;
                EXPECT_EQ(box.buttons, MsgButtons::YesNo);
                EXPECT_TRUE(box.text.contains(c.name)) << box.text.toStdString();
                EXPECT_TRUE(box.text.contains("KX120-0.4#")) << box.text.toStdString();
            }
            const bool written = answer == IdYes;
            EXPECT_EQ(QFile::exists(folder.file(c.name)), written);
            EXPECT_EQ(App.CurrentFileName, written ? c.name : QString());
        }
    }
    // What was saved under a keypad name opens again as the keypad's.
    open(folder.file("KX120-0.4#7.cfg"));
    EXPECT_TRUE(FileState.KeypadFileOpen);
    EXPECT_EQ(App.CurrentFileName, "KX120-0.4#7.cfg");
}

// Files holding values outside their rows, as a file from elsewhere may:
// the writers put down what the table holds, the table is given the values
// through the model. Every reader leaves them out, opens the rest and names
// them in one box.
TEST_F(ConfigFileCommands, NoReaderTakesAValueOutsideItsRowsSizeOrLimits)
{
    struct Case {
        const char *name;
        int filter;
        int bad; // the value of 0009 (limits 1 to 36000)
    };
    const Case cases[] = {
        {"set.qvl", 1, 0},      {"set.qvl", 1, 36001},  {"set.qvl", 1, 65536}, {"set.qvl", 1, -1},
        {"unit.cfg", 3, 0},     {"unit.cfg", 3, 36001}, {"KX120-0.4#0.cfg", 4, 0},
        {"KX120-0.4#0.cfg", 4, 65535},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bad));
        QFile::remove(folder.file(c.name));
        edit("0009", c.bad);
        edit("0010", 222);
        App.CurrentFileName.clear(); // the filter is not preset from the last file
        saveAs(c.name, c.filter);
        ASSERT_TRUE(QFile::exists(folder.file(c.name))) << boxes().texts().join('|').toStdString();
        edit("0009", 5);
        edit("0010", 3);
        open(folder.file(c.name), {IdOk});
        EXPECT_EQ(App.CurrentFileName, c.name);
        // 0009 holds what it would without the file's value: the shipment
        // value of the capacity, or with the keypad reader, which does not
        // reset the set, the value it had (no setting of the file changed).
        EXPECT_EQ(Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex("0009") + 1),
                  c.filter == 4 ? "5" : "100");
        EXPECT_EQ(Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex("0010") + 1), "222");
        const QString shown = c.filter == 4 ? QString::number(c.bad & 0xFFFF) : QString::number(c.bad);
        EXPECT_EQ(boxes().texts(),
                  QStringList({Msg(119), folder.file(c.name) + "\n" + Msg(41) +
                                             "\nThese values lie outside the size or the limits of their "
                                             "parameters and were not taken:\n0009 = " + shown}));
    }
}

TEST_F(ConfigFileCommands, AWriterUnitFileNamedLikeAKeypadFileOpensAsWriterUnitFile)
{
    edit("0009", 222);
    const QStringList saved = values();
    saveAs("KX120-0.4#7.cfg", 3);
    ASSERT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    edit("0009", 5);
    open(folder.file("KX120-0.4#7.cfg"), {IdOk});
    EXPECT_EQ(values(), saved);
    EXPECT_FALSE(FileState.KeypadFileOpen);
}

TEST_F(ConfigFileCommands, AChecksumThatDoesNotMatchIsAskedAbout)
{
    saveAs("unit.cfg", 3);
    ASSERT_TRUE(boxes().shown.isEmpty());
    // 0009 is written as its value in lower-case hexadecimal.
    const QString shipment = Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex("0009") + 1);
    const QByteArray item = "0009" + QByteArray::number(shipment.toInt(), 16).rightJustified(4, '0');
    const QString path = changedCopy("changed.cfg", item, "00090020", false);

    const QStringList before = values();
    const QString title = main->windowTitle();
    open(path, {IdCancel});
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(boxes().shown[0].request.buttons, MsgButtons::OkCancel);
    EXPECT_EQ(values(), before);
    EXPECT_EQ(main->windowTitle(), title);
    EXPECT_EQ(App.CurrentFileName, "unit.cfg");

    open(path, {IdOk});
    EXPECT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex("0009") + 1), "32");
    EXPECT_EQ(App.CurrentFileName, "changed.cfg");
}

TEST_F(ConfigFileCommands, AFileWhoseDriveCannotBeIdentifiedIsRefused)
{
    saveAs("unit.cfg", 3);
    ASSERT_TRUE(boxes().shown.isEmpty());
    const QString path = changedCopy("other.cfg", "FB070078", "FB0703E7", true);
    const QStringList before = values();
    open(path);
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_FALSE(boxes().shown[0].request.text.contains("Err."));
    EXPECT_EQ(boxes().shown[0].request.buttons, MsgButtons::Ok);
    EXPECT_EQ(values(), before);
    EXPECT_EQ(Model.CurrentInverter.TypeForm, "KX120");
    EXPECT_EQ(App.CurrentFileName, "unit.cfg");
}

TEST_F(ConfigFileCommands, RowsAFileCannotHoldAndWritesThatFailAreReported)
{
    const struct {
        const char *name;
        int filterIndex;
        bool written;
    } cases[] = {
        {"unit.cfg", 3, true},
        {"KX120-0.4#0.cfg", 4, true},
        {"missing/unit.cfg", 3, false},
        {"missing/KX120-0.4#0.cfg", 4, false},
    };
    for (const auto &c : cases) {
        App.CurrentFileName = "before"; // presets no filter
        FileState.KeypadFileOpen = false;
        table->Table.EditCount = 0;
        edit("0009", 70000);
        saveAs(c.name, c.filterIndex);
        ASSERT_EQ(boxes().shown.size(), 1) << c.name;
        const QString text = boxes().shown[0].request.text;
        EXPECT_EQ(QFile::exists(folder.file(c.name)), c.written) << c.name;
        if (c.written) {
            EXPECT_TRUE(text.endsWith("\n0009 = 70000")) << c.name << ": " << text.toStdString();
            EXPECT_EQ(App.CurrentFileName, QString(c.name)) << c.name;
            EXPECT_EQ(table->Table.EditCount, 0) << c.name;
        } else {
            EXPECT_TRUE(text.startsWith(Msg(16))) << c.name << ": " << text.toStdString();
            EXPECT_EQ(App.CurrentFileName, "before") << c.name;
            EXPECT_EQ(table->Table.EditCount, 1) << c.name;
        }
    }
}

TEST_F(ConfigFileCommands, ACapacityTheFileDoesNotIdentifyLoadsIntoTheCurrentCapacityOnly)
{
    edit("0009", 99);
    edit("0003", 2);
    saveAs("unit.cfg", 3);
    ASSERT_TRUE(boxes().shown.isEmpty());
    // Capacity number 0x63 is in none of the type's capacity files.
    const QString path = changedCopy("capa.cfg", "FB050001", "FB050063", true);
    edit("0009", 5);
    edit("0003", 1);
    table->Table.EditCount = 0;
    const QStringList before = values();

    // A switch would need the file's capacity: refused, nothing changes.
    open(path, {IdYes});
    ASSERT_EQ(boxes().shown.size(), 2);
    EXPECT_TRUE(boxes().shown[0].request.text.startsWith(Msg(10) + "\n* KX120Err. (V101) "));
    EXPECT_EQ(boxes().shown[0].request.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(boxes().shown[1].request.buttons, MsgButtons::Ok);
    EXPECT_EQ(values(), before);
    EXPECT_EQ(Model.CurrentInverter.CapaForm, "-0.4");
    EXPECT_EQ(App.CurrentFileName, "unit.cfg");

    // No: loaded into the current type and capacity, without the
    // capacity-dependent parameters (0009 among them).
    open(path, {IdNo});
    EXPECT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex("0003") + 1), "2");
    EXPECT_NE(Model.Parameters->UPara.Cells(UP::Value, FindParameterIndex("0009") + 1), "99");
    EXPECT_EQ(App.CurrentFileName, "capa.cfg");
    EXPECT_EQ(Model.CurrentInverter.CapaForm, "-0.4");
    // The caption names no capacity the table did not take.
    EXPECT_EQ(main->windowTitle(), caption("capa.cfg (KX120)"));
}

} // namespace

// The layout follows the filter the user leaves the save dialog on, not the
// one it was opened with.
TEST_F(ConfigFileCommands, SaveAsWritesTheLayoutOfTheFilterTheUserPicked)
{
    edit("0009", 321);
    boxes().clear();
    main->SaveDialog1.filterIndex = 1;
    boxes().fileAnswers = {folder.file("KX120-0.4#0.cfg")};
    boxes().filterAnswers = {4};
    ParaSaveChangeNameClick(*main);
    ASSERT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join('|').toStdString();
    EXPECT_EQ(test::readBytes(folder.file("KX120-0.4#0.cfg")).size(), (Model.ParaLastIndex + 1) * 4);
    EXPECT_TRUE(FileState.KeypadFileOpen);
    EXPECT_EQ(main->SaveDialog1.filterIndex, 4);
}
