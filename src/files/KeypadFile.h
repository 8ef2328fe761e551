#pragma once
// The parameter file of the remote keypad (".cfg"): 4-byte records without
// header or trailer, the communication number and the value in 16 bits
// each, most significant byte first (FA10 = 300: FA 10 01 2C). The record
// of number 0099 carries the drive's region (1 JP, 2 USA, 3 ASIA, 4 EU,
// 5 CHN). The keypad names its files <type base><capacity>#<n>.cfg.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qvl {

struct KeypadRecord {
    quint16 number = 0;
    quint16 value = 0;
};

// The whole records of the bytes; a short rest is ignored.
QList<KeypadRecord> KeypadRecords(const QByteArray &bytes);
// The region of the first record 0099 ("JP", "USA", "ASIA", "EU", "CHN");
// empty when there is none or its value names no region.
QString KeypadRegion(const QList<KeypadRecord> &records);
// A type form cut before its first "(".
QString KeypadTypeBase(const QString &typeForm);

// The keypad reading of a file name: a ".cfg" name (any case) that begins
// with a type base of I_TypeBase (the first in list order decides); the
// capacity is the text between the base and the first "#".
bool KeypadNameParts(const QString &fileName, QString *typeBase, QString *capacity);
// Whether the keypad reading of the name is the current drive type and
// capacity: a keypad file saved under it opens again as this drive's.
bool KeypadNameFitsCurrent(const QString &fileName);

struct KeypadOpenResult {
    // 1 not a keypad file (nothing changed), 0 loaded, -1 refused,
    // cancelled or unreadable (nothing changed).
    int result = 1;
    QString fileType; // the type base, with "(region)" when the file has one
    QString fileCapa;
    // The capacity-dependent parameters were loaded (not left out by a No
    // to the capacity question).
    bool capacityTaken = true;
    // Values outside their row's size or limits, not taken: "ComNo = value".
    QStringList refused;
};

// Reads a keypad file into the current set when it is one: the file's type
// must be the current type form (else message 9/86); another capacity is
// asked about (Yes all, No without the capacity-dependent parameters,
// Cancel). The multi-rating and time unit go in first, then the capacity
// rules, then every record whose number the table has. Parameters the file
// does not hold keep their values; nor are values outside their row's size
// or limits taken (FileValueCheck). `lines` is the file read as text (a
// writer-unit file, "Created By" in line 3, is not a keypad file).
KeypadOpenResult OpenKeypadCfgFile(const QString &path, const QStringList &lines);

// The first free name <type base><capacity>#<n>.cfg (n 0 to 99) in
// `folder`: 1 with *name; -1 after message 131 when all are taken.
int MakeKeypadCfgName(const QString &folder, QString *name);

struct KeypadCfgBuild {
    bool ok = false;
    QString error;
    QByteArray bytes;
    // Rows left out, as "ComNo = value": a number that is not four
    // hexadecimal digits, or a value that does not fit 16 bits.
    QStringList leftOut;
};
// The records of the current set in table order, up to the first row whose
// number begins with `disp` ("0*": every row).
KeypadCfgBuild BuildKeypadCfg(const QString &disp);

struct KeypadWriteResult {
    bool ok = false;
    QString error;
    QStringList leftOut;
};
// Writes the current set with the type's Info.ini [Setup] Disp (default
// "0*") to `path` in one atomic write; the old file stays when it fails.
KeypadWriteResult SaveKeypadCfgFile(const QString &path);

} // namespace qvl
