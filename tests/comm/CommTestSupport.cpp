/*
 * Prepares the shared state that the communication tests run on and builds the frames they send or
 * expect. LinkFixture resets the link and fills the parameter tables from a type's .inv file;
 * loadKeypadType loads another type over them and points App and Model at its folder. Model and
 * App are global, so the last load decides which parameters rowOf finds. The frame helpers touch
 * no such state: they take bytes by value and return the finished frame.
 */
#include "CommTestSupport.h"

#include <QFile>

#include "TypeTable.h"

#include "state/AppState.h"
#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/LinkLamp.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "model/ValueHelpers.h"
#include "platform/IniFile.h"

namespace qvl::test {

QString commTypeFolder()
{
    return QStringLiteral(QVL_FIXTURES_DIR "/comm/KXSIM_V100");
}

// Row 0 holds the headings and parameter i goes to row i + 1. Reading ends at the first line
// shorter than 7 characters. With three lines, rows 1 to 3 are filled, ParaLastIndex is 2 and the
// table is cut to 5 rows, one of them spare. If the file does not open, the function returns with
// the headings set and ParaLastIndex unchanged.
void loadParameterRows(const QString &invPath)
{
    TParameters *p = Model.Parameters ? Model.Parameters : NewParameters();
    p->ParaDat.setRowCount(kMaxParameterRows);
    p->UPara.setRowCount(kMaxParameterRows);
    p->ParaDat.setRow(0, ParaDatHeadings);
    QFile f(invPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    int i = 0;
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        if (line.size() < 7)
            break;
        // The test table quotes no field that holds a comma before "Byte".
        QStringList fields;
        QString field;
        bool quoted = false;
        // Quotes are dropped and only switch the meaning of commas: "a,b",c gives the two fields
        // a,b and c.
        for (char c : line) {
            if (c == '"')
                quoted = !quoted;
            else if (c == ',' && !quoted) {
                fields.append(field);
                field.clear();
            } else
                field += QLatin1Char(c);
        }
        // No comma follows the last field, so it is added here.
        fields.append(field);
        p->ParaDat.setRow(i + 1, fields.mid(0, 16));
        // The number column gets the index counted from 0, whatever the file has there.
        p->ParaDat.Cells(PD::No, i + 1) = QString::number(i);
        ++i;
    }
    Model.ParaLastIndex = i - 1;
    p->ParaDat.setRowCount(i + 2);
    RebuildComNoList();
}

int rowOf(const QString &comNo)
{
    return FindParameterIndex(comNo);
}

bool loadKeypadType(const QString &folderPath, drivesim::TypeTable &types, QString *typeDir)
{
    *typeDir = folderPath + QStringLiteral("/dat/KX120_V100");
    if (!types.load(*typeDir, nullptr))
        return false;
    loadParameterRows(*typeDir + QStringLiteral("/KX120(Eng).inv"));
    Model.CurrentInverter.TypeForm = QStringLiteral("KX120");
    Model.CurrentInverter.CpuVer = QStringLiteral("V100");
    App.TypeFolder = *typeDir;
    App.TypeInfoIniPath = *typeDir + QStringLiteral("/Info.ini");
    const int freq = rowOf(QStringLiteral("FA01"));
    // A negative index would make the lines below write outside the parameter's row.
    if (freq < 0)
        return false;
    Model.Parameters->ParaDat.Cells(PD::HIndex, freq + 1) = QStringLiteral("0");
    Model.Parameters->ParaDat.Cells(PD::High, freq + 1) = QStringLiteral("8000");
    return true;
}

void resetLinkState()
{
    resetLinkGlobals();
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray withSum(QByteArray b)
{
    b.append(static_cast<char>(SumChecksum(reinterpret_cast<const quint8 *>(b.constData()), static_cast<int>(b.size()) - 1)));
    return b;
}

// Modbus RTU sends the low byte of the CRC first: 0x1234 goes out as 34 12.
QByteArray withCrc(QByteArray b)
{
    const quint16 crc = ModbusCrc16(reinterpret_cast<const quint8 *>(b.constData()), static_cast<int>(b.size()));
    b.append(static_cast<char>(crc & 0xFF));
    b.append(static_cast<char>(crc >> 8));
    return b;
}

// Requests of the maker's protocol start with '/'. In a Modbus request byte 0 is the station, so
// the comparison starts after it: function 03, start address FC10, 5 registers.
bool isPanelRead(const QByteArray &request)
{
    return request.startsWith('/') ? request.mid(1, 3) == hex("52 FC 10") : request.mid(1, 5) == hex("03 FC 10 00 05");
}

// Five registers of two bytes make the 10 data bytes, which the Modbus answer announces as 0A. The
// start of the request is echoed, so the answer carries the station that was asked.
QByteArray panelAnswer(const QByteArray &request)
{
    const QByteArray data(10, '\x20');
    return request.startsWith('/') ? withSum(request.left(4) + data) : withCrc(request.left(2) + hex("0A") + data);
}

LinkFixture::LinkFixture()
{
    resetLinkState();
    setLanguage(QStringLiteral("English"));
    NewParameters()->FormCreate();
    loadParameterRows(commTypeFolder() + QStringLiteral("/KXSIM(Eng).inv"));
}

// The device lister outlives the fixture, so one set by a test is taken out here and cannot reach
// the next test.
LinkFixture::~LinkFixture()
{
    resetLinkState();
    setSystemSerialDeviceLister({});
}

// Each line must be key=value and is split at the first '=', so the value may contain more of
// them. Settings already loaded do not change until LoadCommSettings runs again.
void LinkFixture::writeIni(const QString &section, const QStringList &lines)
{
    IniFile ini(App.ProgramIniPath);
    for (const QString &l : lines) {
        const int eq = l.indexOf(u'=');
        ini.writeString(section, l.left(eq), l.mid(eq + 1));
    }
}

} // namespace qvl::test
