#pragma once
// Shared pieces of the link tests: a program folder with the language texts
// and a small parameter table, the link state reset around each test, and
// hex helpers.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "support/ProgramFolder.h"

// Readable texts in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace drivesim {
class TypeTable;
}

namespace qvl::test {

// The small type folder the link tests and the simulated drive share.
QString commTypeFolder();

// Fills ParaDat from a table file (ComNo, DIndex, Default, ..., Byte, ...,
// Memory, Flag per line), as the type loader leaves it.
void loadParameterRows(const QString &invPath);
// Index of a communication number in the loaded table (-1 when absent).
int rowOf(const QString &comNo);

// Loads the keypad tests' drive type (KX120 V100 of the program folder at
// `folderPath`) into the model and `types`, with the frequency's upper limit
// as a number, 80.00 Hz (the table refers to F008's value, which these tests
// do not load). False when the type does not load.
bool loadKeypadType(const QString &folderPath, drivesim::TypeTable &types, QString *typeDir);

// Resets every piece of link state that lives for the process.
void resetLinkState();

// "2F 52 00 00" -> bytes, and back.
QByteArray hex(const char *text);
QString hexText(const QByteArray &bytes);
// The bytes with the maker's sum, or the MODBUS CRC, appended.
QByteArray withSum(QByteArray bytes);
QByteArray withCrc(QByteArray bytes);
// A read of the panel image (the request that puts the line back in step),
// and the drive's answer to it: ten data bytes, in its protocol.
bool isPanelRead(const QByteArray &request);
QByteArray panelAnswer(const QByteArray &request);

// A program folder with the English texts loaded, the link state reset and
// the test table loaded; system serial devices hidden from the port directory.
class LinkFixture {
public:
    LinkFixture();
    ~LinkFixture();
    ProgramFolder folder;
    // Writes the [Ports] and [Comms] keys given as "Key=Value" lines.
    void writeIni(const QString &section, const QStringList &lines);
};

} // namespace qvl::test
