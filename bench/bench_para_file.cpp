// Saving the largest parameter set as a ".qvl" file and reading it back:
// the 2999-row type of the type-load benchmark, every row written (the
// identification rows among them), then the file read, its header parsed
// and its data lines loaded into the working values.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>

#include "files/ParaFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

using namespace qvl;

namespace {

void writeLines(const QString &path, const QStringList &lines)
{
    QDir().mkpath(folderOf(path));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
}

QString comNoOf(int i)
{
    static const char *const identity[] = {"FB05", "FB06", "FB07", "FB08", "FB09", "FB0A"};
    if (i >= 2999 - 6)
        return QString::fromLatin1(identity[i - (2999 - 6)]);
    return QStringLiteral("%1").arg(i, 4, 16, QChar(u'0')).toUpper();
}

// The type of the type-load benchmark: a table of 2999 rows that uses every rule of the
// loaders: references, limits by reference, quoted titles, link pairs, and a
// capacity file that sets every fifth parameter.
class LargeType {
public:
    LargeType()
    {
        const QString dir = m_dir.path() + QStringLiteral("/dat/KXB_V100");
        writeLines(dir + QStringLiteral("/type.xml"),
                   {QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), QStringLiteral("<InverterType>"),
                    QStringLiteral(" <Type Name=\"KXB(V100)\">"),
                    QStringLiteral("  <ParaNo Property=\"Type\" Value=\"200\">FB07</ParaNo>"),
                    QStringLiteral("  <ParaNo Property=\"CPU\" Value=\"100\">FB08</ParaNo>"),
                    QStringLiteral("  <ParaNo Property=\"CPUrev\" Value=\"1\">FB09</ParaNo>"),
                    QStringLiteral("  <ParaNo Property=\"Area\" Value=\"1\">FB0A</ParaNo>"),
                    QStringLiteral("  <ParaNo Property=\"CapaDrive\" Value=\"0\">FB05</ParaNo>"),
                    QStringLiteral("  <ParaNo Property=\"CapaInit\" Value=\"0\">FB05</ParaNo>"),
                    QStringLiteral("  <ParaNo Property=\"CapaArea\" Value=\"0\">FB06</ParaNo>"),
                    QStringLiteral(" </Type>"), QStringLiteral("</InverterType>")});
        QStringList info = {QStringLiteral("[Info]"), QStringLiteral("Type=KXB"), QStringLiteral("Cpu=V100"),
                            QStringLiteral("[Setup]"), QStringLiteral("Disp=0*"), QStringLiteral("Quick=0"),
                            QStringLiteral("[Disp CV]")};
        for (int i = 3; i < 2999 - 6; i += 97)
            info.append(comNoOf(i) + (i % 2 ? QStringLiteral("=C") : QStringLiteral("=V")));
        writeLines(dir + QStringLiteral("/Info.ini"), info);

        QStringList table;
        for (int i = 0; i < 2999; ++i) {
            const QString c = comNoOf(i);
            const QString title = i % 13 == 0 ? QStringLiteral("\"Setting %1, extended\"").arg(i)
                                              : QStringLiteral("Setting %1").arg(i);
            QString dIndex = QStringLiteral("0"), def = QString::number(i % 500);
            if (i % 10 == 1) {
                dIndex = QStringLiteral("1");
                def = comNoOf(i - 1);
            }
            QString hIndex = QStringLiteral("0"), high = QStringLiteral("60000");
            if (i % 7 == 0 && i > 0) {
                hIndex = QStringLiteral("1");
                high = comNoOf(0);
            }
            QString line = QStringLiteral("%1,%2,%3,F%1,%4,Hz,%5,0,%6,%7,0,0,#.##,100,%8,%9")
                               .arg(c, dIndex, def, title, i % 50 == 0 ? QStringLiteral("4") : QStringLiteral("2"),
                                    hIndex, high, i % 9 == 0 ? QStringLiteral("RAM") : QStringLiteral("EEP"))
                               .arg((i % 4) * 4);
            if (i % 17 == 0)
                line += QStringLiteral(",11,") + comNoOf(2);
            table.append(line);
        }
        writeLines(dir + QStringLiteral("/KXB(Eng).inv"), table);

        for (int capa = 1; capa <= 4; ++capa) {
            QStringList cap = {QStringLiteral("FB05,%1").arg(capa), QStringLiteral("FB06,0")};
            for (int i = 0; i < 2999 - 6; i += 5)
                cap.append(QStringLiteral("%1,%2,11,%3").arg(comNoOf(i)).arg(i + capa).arg(capa));
            for (int r = 0; r < 20; ++r)
                cap.append(QStringLiteral("xxxx,0311,%1,0300,2,40").arg(r));
            writeLines(dir + QStringLiteral("/KXB-%1.cap").arg(capa), cap);
        }

        App.reset();
        Model.reset();
        MainData.reset();
        setProgramFolder(m_dir.path());
        setLanguage(QStringLiteral("English"));
        App.TypeFolder = dir;
        App.CapFolder = dir;
        App.TypeInfoIniPath = dir + QStringLiteral("/Info.ini");
        Model.CurrentInverter.TypeForm = QStringLiteral("KXB");
        Model.CurrentInverter.CpuVer = QStringLiteral("V100");
        Model.CurrentInverter.CapaForm = QStringLiteral("-2");
        I_TypeFormSet();
    }

private:
    QTemporaryDir m_dir;
};

// Counts the boxes a load shows: a clean load shows none.
class BoxCounter final : public MessageService {
public:
    int showMessage(const MessageRequest &) override { return ++count, IdOk; }
    QString openFileName(const FileDialogRequest &) override { return ++count, QString(); }
    QString saveFileName(const FileDialogRequest &) override { return ++count, QString(); }
    int count = 0;
};

BoxCounter &boxes()
{
    static BoxCounter b;
    return b;
}

LargeType &largeType()
{
    static LargeType t;
    setMessageService(&boxes());
    return t;
}

void loadAll()
{
    LoadInvTable();
    LoadCapFile();
    InitUParaTable();
}

// The type loaded once, with every tenth value changed from its shipment
// value so that the file and the load see both kinds of rows.
QString loadedSetFile()
{
    static const QString path = [] {
        largeType();
        NewParameters();
        loadAll();
        StringGrid &up = Model.Parameters->UPara;
        for (int row = 1; row <= Model.ParaLastIndex + 1; row += 10) {
            up.Cells(UP::Value, row) = QString::number(row % 1000 + 1);
            up.Cells(UP::ChangeIndex, row) = QStringLiteral("1");
            up.Cells(UP::BlindIndex, row) = QStringLiteral("1");
        }
        Model.DispLastIndex = Model.ParaLastIndex;
        QVLOption.SaveNotChgPara.init(false);
        static QTemporaryDir dir;
        return dir.path() + QStringLiteral("/set.qvl");
    }();
    return path;
}

void BM_SaveParaFile(benchmark::State &state)
{
    const QString path = loadedSetFile();
    for (auto _ : state) {
        const FileWriteResult r = SaveParaFile(path, QStringLiteral("Benchmark set"), true);
        if (!r.ok) {
            state.SkipWithError("the file could not be written");
            break;
        }
    }
    QStringList lines;
    if (!readTextLines(path, &lines) || lines.size() != 8 + 2999 || boxes().count != 0)
        state.SkipWithError("the file does not hold every row");
    state.counters["rows"] = static_cast<double>(lines.size() - 8);
}
BENCHMARK(BM_SaveParaFile)->Unit(benchmark::kMillisecond);

void BM_ReadParaFileBack(benchmark::State &state)
{
    const QString path = loadedSetFile();
    if (!SaveParaFile(path, QStringLiteral("Benchmark set"), true).ok) {
        state.SkipWithError("the file could not be written");
        return;
    }
    int loaded = 0;
    for (auto _ : state) {
        QStringList lines;
        if (!readTextLines(path, &lines)) {
            state.SkipWithError("the file could not be read");
            break;
        }
        const ParaFileHeader header = ReadParaFileHeader(lines);
        const ParaLoadResult r =
            LoadParaDataLines(ParaDataLines(lines, header.firstDataLine), {.blindCount = header.blindCount.value_or(0)});
        loaded = r.loaded;
    }
    if (loaded != 2999 || boxes().count != 0)
        state.SkipWithError("not every row was loaded");
    state.counters["rows"] = loaded;
}
BENCHMARK(BM_ReadParaFileBack)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
