// The values of both configuration files (".cfg" of the keypad and of the
// writer unit), which keep 16 bits of every value: a value goes in only
// when those 16 bits, read back by the row's sign, give it back; any other
// is left out and named. Signed and unsigned rows of 16 and 32 bits, at and
// beyond the ends of the 16-bit ranges.

#include <functional>

#include <gtest/gtest.h>

#include "FilesTestSupport.h"
#include "files/KeypadFile.h"
#include "files/WriterUnitFile.h"

using namespace qvl;
using qvl::test::FilesFolder;
using qvl::test::Row;

namespace {

struct ReadBack {
    bool ok = false;
    QStringList refused;
};

struct Kind {
    const char *name;
    const char *file;
    std::function<QStringList(const QString &path)> save; // the rows left out
    std::function<ReadBack(const QString &path)> read;
    // What a row the file does not hold has afterwards: the writer-unit
    // reader starts from the shipment values, the keypad's keeps the table's.
    const char *notInFile;
};

class ConfigFileValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A keypad file names its type by its file name and region record.
        f.m.writeType("KXE_V100", "KXE(EU)(V100)", test::identityParaNos(), {"[Setup]", "Disp=0*"});
        I_TypeFormSet();
        f.m.select("KXE_V100", "KXE(EU)", "V100", "-2");
        Model.CurrentInverter.TypeNo = "200";
        Model.CurrentInverter.CpuNo = "100";
    }
    // The set with `comNo` at `value`; every other row at its shipment value.
    void load(const QString &comNo, const QString &value)
    {
        QList<Row> rows = {
            {.comNo = "0001", .high = "40000", .low = "-40000"},       // 16 bits, signed
            {.comNo = "0002", .high = "70000", .low = "0"},            // 16 bits, unsigned
            {.comNo = "0003", .high = "2000000000", .low = "-2000000000"}, // 32 bits, signed
            {.comNo = "0004", .high = "4294967295", .low = "0"},       // 32 bits, unsigned
            {.comNo = "0099", .value = "4", .shipment = "4"},          // the region: EU
            {.comNo = "FB72", .value = "1", .shipment = "1"},
        };
        for (Row &r : rows) {
            if (r.comNo.startsWith("000")) {
                r.shipment = "7";
                r.value = r.comNo == comNo ? value : "7";
            }
        }
        f.load(rows);
        for (int r : {3, 4})
            Model.Parameters->ParaDat.Cells(PD::Byte, r) = "4";
    }

    FilesFolder f;
};

TEST_F(ConfigFileValues, AValueGoesInOnlyWhenItsSixteenBitsGiveItBack)
{
    const Kind kinds[] = {
        {"writer unit", "set.cfg",
         [](const QString &path) { return SaveWriterCfgXml(path).leftOut; },
         [](const QString &path) {
             QStringList lines;
             ReadBack r;
             const WriterCfgItems items = readTextLines(path, &lines) ? ReadWriterCfgItems(lines) : WriterCfgItems();
             r.ok = !lines.isEmpty() && items.ok();
             r.refused = LoadWriterCfgValues(items, true);
             return r;
         },
         "7"},
        {"keypad", "KXE-2#0.cfg",
         [](const QString &path) { return SaveKeypadCfgFile(path).leftOut; },
         [](const QString &path) {
             QStringList lines;
             readTextLines(path, &lines);
             const KeypadOpenResult k = OpenKeypadCfgFile(path, lines);
             return ReadBack{k.result == 0, k.refused};
         },
         "9"},
    };
    struct Case {
        const char *comNo, *value;
        bool kept;
    };
    const Case cases[] = {
        {"0001", "32767", true},  {"0001", "-32768", true}, {"0001", "-1", true},
        {"0001", "32768", false}, {"0001", "-32769", false},
        {"0002", "65535", true},  {"0002", "32768", true},  {"0002", "65536", false}, {"0002", "-1", false},
        {"0003", "32767", true},  {"0003", "-32768", true}, {"0003", "-1", true},
        {"0003", "32768", false}, {"0003", "40000", false}, {"0003", "-32769", false},
        {"0004", "65535", true},  {"0004", "65536", false},
    };
    for (const Kind &k : kinds) {
        const QString path = f.m.path(k.file);
        for (const Case &c : cases) {
            SCOPED_TRACE(QString("%1: %2 = %3").arg(k.name, c.comNo, c.value).toStdString());
            load(c.comNo, c.value);
            const QStringList leftOut = k.save(path);
            EXPECT_EQ(leftOut, c.kept ? QStringList() : QStringList{QString("%1 = %2").arg(c.comNo, c.value)});

            f.boxes().clear();
            Model.Parameters->UPara.Cells(UP::Value, Model.ComNoIndex.value(c.comNo) + 1) = "9";
            const ReadBack r = k.read(path);
            EXPECT_TRUE(r.ok);
            EXPECT_TRUE(r.refused.isEmpty()) << r.refused.join("|").toStdString();
            EXPECT_EQ(f.cell(c.comNo, UP::Value), c.kept ? QString(c.value) : QString(k.notInFile));
            EXPECT_TRUE(f.boxes().shown.isEmpty()) << f.boxes().texts().join("|").toStdString();
        }
    }
}

} // namespace
