/*
 * Builds a synthetic inverter type on disk and loads it through the program's own loaders. The
 * first call of largeType() writes the files, resets the global state and points it at them; every
 * call also installs the box counter. loadAll() takes no arguments and relies on those globals, so
 * largeType() has to come first, after which loads can be repeated on the same files.
 */
#pragma once
// The largest type the loader accepts, shared by the benchmarks: a 2999-row
// parameter table with its capacity files, written once into a temporary
// program folder and selected, and a message service that counts boxes (a
// clean run shows none).

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>

#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "state/AppState.h"

namespace qvl::bench {


inline void writeLines(const QString &path, const QStringList &lines)
{
    // QFile creates no folders, and the temporary directory starts without the dat subfolder, so
    // the path is made here.
    QDir().mkpath(folderOf(path));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    // Every line ends in CRLF, the last one too.
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
}

// The last six rows carry the identity numbers that type.xml names; the others are their index in
// four hex digits. Row 10 gives 000A, row 2992 gives 0BB0 and row 2993 gives FB05, so no number
// occurs twice.
inline QString comNoOf(int i)
{
    static const char *const identity[] = {"FB05", "FB06", "FB07", "FB08", "FB09", "FB0A"};
    if (i >= 2999 - 6)
        return QString::fromLatin1(identity[i - (2999 - 6)]);
    return QStringLiteral("%1").arg(i, 4, 16, QChar(u'0')).toUpper();
}

// A type folder with a table of 2999 rows that uses every rule of the
// loaders: references, limits by reference, quoted function names, link pairs, and a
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
        // The step is odd, so the rows alternate between the two forms: 0003=C, then 0064=V for
        // row 100. The identity rows are left out.
        for (int i = 3; i < 2999 - 6; i += 97)
            info.append(comNoOf(i) + (i % 2 ? QStringLiteral("=C") : QStringLiteral("=V")));
        writeLines(dir + QStringLiteral("/Info.ini"), info);

        QStringList table;
        for (int i = 0; i < 2999; ++i) {
            const QString c = comNoOf(i);
            // The function name is the long text; the title the short code.
            const QString name = i % 13 == 0 ? QStringLiteral("\"Setting %1, extended\"").arg(i)
                                             : QStringLiteral("Setting %1").arg(i);
            QString dIndex = QStringLiteral("0"), def = QString::number(i % 500);
            // Row 11 takes its default from row 10, written as 000A. The reference points one row
            // back, so it always names an existing row.
            if (i % 10 == 1) {
                dIndex = QStringLiteral("1");
                def = comNoOf(i - 1);
            }
            QString hIndex = QStringLiteral("0"), high = QStringLiteral("60000");
            // Row 0 is the target of these limits and is excluded so that it does not refer to
            // itself.
            if (i % 7 == 0 && i > 0) {
                hIndex = QStringLiteral("1");
                high = comNoOf(0);
            }
            // The first arg() fills %1 to %8 in one pass and takes strings only, so the number for
            // %9 follows in a second call. Row 7 becomes 0007,0,7,Setting
            // 7,F0007,Hz,2,0,1,0000,0,0,#.##,100,EEP,12.
            QString line = QStringLiteral("%1,%2,%3,%4,F%1,Hz,%5,0,%6,%7,0,0,#.##,100,%8,%9")
                               .arg(c, dIndex, def, name, i % 50 == 0 ? QStringLiteral("4") : QStringLiteral("2"),
                                    hIndex, high, i % 9 == 0 ? QStringLiteral("RAM") : QStringLiteral("EEP"))
                               .arg((i % 4) * 4);
            // These rows have 18 fields instead of 16.
            if (i % 17 == 0)
                line += QStringLiteral(",11,") + comNoOf(2);
            table.append(line);
        }
        writeLines(dir + QStringLiteral("/KXB(Eng).inv"), table);

        for (int capa = 1; capa <= 4; ++capa) {
            QStringList cap = {QStringLiteral("FB05,%1").arg(capa), QStringLiteral("FB06,0")};
            // The value differs by file: row 5 is 0005,6,11,1 in the first and 0005,7,11,2 in the
            // second.
            for (int i = 0; i < 2999 - 6; i += 5)
                cap.append(QStringLiteral("%1,%2,11,%3").arg(comNoOf(i)).arg(i + capa).arg(capa));
            for (int r = 0; r < 20; ++r)
                cap.append(QStringLiteral("xxxx,0311,%1,0300,2,40").arg(r));
            writeLines(dir + QStringLiteral("/KXB-%1.cap").arg(capa), cap);
        }

        // The resets come before the assignments below, which they would otherwise undo.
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
    // Deletes the files when destroyed, so it must live as long as loads are run.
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

inline BoxCounter &boxes()
{
    // The count runs on over all loads; for a single load, compare it before and after.
    static BoxCounter b;
    return b;
}

inline LargeType &largeType()
{
    static LargeType t;
    setMessageService(&boxes());
    return t;
}

inline void loadAll()
{
    // The capacity rows name parameters by their numbers in the table, so the table is loaded
    // first.
    LoadInvTable();
    LoadCapFile();
    InitUParaTable();
}

} // namespace qvl::bench
