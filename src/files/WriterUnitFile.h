#pragma once
// The configuration file of the parameter writer unit (".cfg"): XML written
// as lines, LF after every line and CR LF after the last one.
//
//   0 <?xml version="1.0" encoding="UTF-8"?>
//   1 <n1:SystemConfigurationFile SystemCfgTransferMode="KVQ">
//   2 <SystemConfigurationFilecomment>
//   3 Created By QARVELT                      (what the open recognises)
//   4 </SystemConfigurationFilecomment>
//   5 <Device DeviceSlot="0" DeviceID="...">  (Info.ini [Setup] MLD_ID)
//   6 <DeviceCompatibilityData>
//   7 FB07tttt FB05cccc FB72wwww FE08pppp     (without blanks)
//   8 </DeviceCompatibilityData>
//   9 <ConfigurationSlot ConfigurationSlotID="0">
//     per family (0, A, C) and hundred with items, four lines:
//       <CfgFile DataSize="8n" CfgFileID="0.0.F.K">  <Data>  items</Data>  </CfgFile>
//     </ConfigurationSlot>  </Device>  </n1:SystemConfigurationFile>
//   last <!--ChecksumData::XXXX-->   CRC-16 (reflected 0x1021, start 0xFFFF)
//        of every byte before this line
//
// An item is the communication number and its value in four hexadecimal
// digits: family 0 "00121f40" (lower-case value), families A and C
// "a0121F40" (lower-case letter, upper-case value).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qvl {

// The reflected CRC-16 of polynomial 0x1021 (table of 0x8408), started at
// `start`, without final XOR; started at 0xFFFF this is CRC-16/MCRF4XX.
// A length of 0 gives `start`.
quint16 CalcCrc16(quint16 start, const quint8 *data, qsizetype length);
quint16 CalcCrc16(quint16 start, const QByteArray &bytes);

// A number of -32768 to 65535 as the four upper-case hexadecimal digits of
// its 16 bits (-1 gives "FFFF"); false for a number that does not fit.
bool Hex16Field(qint64 value, QString *field);

// Four hexadecimal digits (either case) as their 16-bit value; false for any
// other text, so that a number such as "G000" is never taken for another.
bool ParseHex4(const QString &text, quint16 *value);

// A table cell's whole number as the configuration files write it: the
// files' strict form, else the table's own.
bool CellWholeNumber(const QString &text, qint64 *value);

// The text of an XML attribute value: &, <, >, " and ' as entities and every
// character beyond ASCII as a character reference, so that the file stays
// ASCII and agrees with its UTF-8 declaration.
QString XmlAttributeText(const QString &text);

// Builds the file of the current parameter set.
struct WriterCfgBuild {
    bool ok = false;
    QString error;        // why nothing can be written
    QByteArray bytes;     // the whole file
    // Rows whose value does not fit the file's 16 bits and that were left
    // out, as "ComNo = value".
    QStringList leftOut;
};
WriterCfgBuild BuildWriterCfg();

struct WriterCfgWriteResult {
    bool ok = false;
    QString error;
    QStringList leftOut;
};
// Writes the file of the current parameter set to `path` in one atomic
// write; the old file stays when anything fails.
WriterCfgWriteResult SaveWriterCfgXml(const QString &path);

// The checksum line of the file's bytes matches the bytes before it. False
// also for a file without a checksum line.
bool WriterCfgChecksumMatches(const QByteArray &bytes);

// The items of a writer-unit file: the identification line first, then the
// data blocks; numbers as the file writes them, values as decimal texts.
struct WriterCfgItems {
    QStringList CFG_CNum;
    QStringList CFG_Val;
    // A value that is not hexadecimal, an items line without its closing
    // tag, more items in a line or more blocks than the layout has (the
    // reading stops there).
    QString error;

    bool ok() const { return error.isEmpty(); }
};
WriterCfgItems ReadWriterCfgItems(const QStringList &lines);

// The value of the first item whose number equals `comNo` without regard to
// case; "Err." when there is none.
QString GetCfgVal(const WriterCfgItems &items, const QString &comNo);

// Loads the items into the current type: every row to its shipment value,
// the file's multi-rating and time unit, the capacity rules, then every
// item (without the capacity-dependent ones while `capacity` is off).
// Numbers are upper-cased before they are looked up; a value goes in as
// signed 16 bits where the row's lower limit is negative. Numbers the type
// does not have are skipped. A value outside its row's size or limits is
// not taken (FileValueCheck): the result names those, "ComNo = value".
// `notes` (when given) names the numbers the file gives more than once (the
// first is taken) and those the drive type does not have (not read).
QStringList LoadWriterCfgValues(const WriterCfgItems &items, bool capacity, QStringList *notes = nullptr);

} // namespace qvl
