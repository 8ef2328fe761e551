/*
 * Turns profiles into lists of address and value pairs and writes them into a drive. The type
 * table supplies the link from property names to numbers, addresses and widths, so the same
 * profile fits different types. Building a list is kept apart from applying it: an identity that
 * cannot be resolved is reported before any value reaches the drive. Pairs are applied in list
 * order, so a later pair for an address comes after an earlier one.
 */
#include "DriveProfile.h"

#include <QDir>
#include <QFile>

#include "DriveEngine.h"
#include "SimulatedDrive.h"

namespace drivesim {

namespace {

// Returns false whatever happens, so that callers can report and leave in one statement; a null
// `error` drops the reason.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The value lines of a capacity file: "number,value[,...]" up to the first
// empty line; rule lines ("xxxx") and lines without a value are left out.
bool readCapacityValues(const TypeTable &table, const QString &capacity, QList<QPair<QString, qint64>> *values,
                        QString *error)
{
    // The folder is listed and compared without regard to case, so the file is found on a
    // case-sensitive file system however its name is written. If several names match, the last one
    // listed is used.
    const QString wanted = table.typeForm() + capacity + QStringLiteral(".cap");
    QString path;
    for (const QString &name : QDir(table.folder).entryList(QDir::Files))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            path = QDir(table.folder).filePath(name);
    if (path.isEmpty())
        return fail(error, QStringLiteral("no capacity file %1 in %2").arg(wanted, table.folder));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("%1: %2").arg(path, f.errorString()));
    for (QString line : QString::fromLatin1(f.readAll()).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            break;
        const QStringList fields = line.split(u',');
        if (fields.size() < 2 || fields[0].trimmed() == QLatin1String("xxxx"))
            continue;
        // The second field is read as a decimal number: "5, 12,7" gives the pair ("5", 12). A line
        // whose second field is not a number is skipped without an error.
        bool ok = false;
        const qint64 v = fields[1].trimmed().toLongLong(&ok);
        if (ok)
            values->append({fields[0].trimmed(), v});
    }
    return true;
}

// Follows a property name to its number, and from there to the address and shipment value. A
// number without a table entry still succeeds, with a shipment value of 0.
bool numberOf(const TypeTable &table, const QString &property, quint16 *address, qint64 *shipment, QString *error)
{
    const auto it = table.properties.constFind(property);
    if (it == table.properties.constEnd() || !addressOf(it->number, address))
        return fail(error, QStringLiteral("%1 names no \"%2\" number").arg(table.typeName, property));
    const TypeEntry *entry = table.find(it->number);
    *shipment = entry ? entry->shipment : 0;
    return true;
}

// Cuts a value to the width of its number: -1 becomes 0xFFFFFFFF for a four-byte entry and 0xFFFF
// otherwise. An address without an entry counts as 16 bits.
quint32 wordOf(const TypeTable &table, quint16 address, qint64 value)
{
    for (const TypeEntry &e : table.entries)
        if (e.address == address && e.bytes == 4)
            return static_cast<quint32>(value);
    return static_cast<quint32>(value) & 0xFFFF;
}

} // namespace

// The list may be partly filled when this fails, so a caller must use it only after true.
bool identityValues(const TypeTable &table, const IdentityProfile &profile, QList<QPair<quint16, quint32>> *values,
                    QString *error)
{
    values->clear();
    if (!profile.capacity.isEmpty()) {
        QList<QPair<QString, qint64>> lines;
        if (!readCapacityValues(table, profile.capacity, &lines, error))
            return false;
        // The capacity values go in first, so the deliberate mismatches below follow them when the
        // list is applied. Lines for numbers the table does not have are left out.
        for (const auto &line : lines) {
            quint16 address = 0;
            if (table.find(line.first) && addressOf(line.first, &address))
                values->append({address, wordOf(table, address, line.second)});
        }
    }
    quint16 address = 0;
    qint64 shipment = 0;
    if (profile.wrongArea) {
        if (!numberOf(table, QStringLiteral("Area"), &address, &shipment, error))
            return false;
        // Counted from the table's shipment value, not from one the capacity file gave. For a
        // 16-bit number 65535 + 1 wraps to 0.
        values->append({address, wordOf(table, address, shipment + 1)});
    }
    if (profile.wrongCpu) {
        if (!numberOf(table, QStringLiteral("CPU"), &address, &shipment, error))
            return false;
        values->append({address, wordOf(table, address, shipment + 1000)});
    }
    if (profile.unknownCapacity) {
        if (!numberOf(table, QStringLiteral("CapaDrive"), &address, &shipment, error))
            return false;
        values->append({address, IdentityProfile::kUnknownCapacity});
    }
    return true;
}

bool applyIdentity(DriveEngine &engine, const TypeTable &table, const IdentityProfile &profile, QString *error)
{
    QList<QPair<quint16, quint32>> values;
    if (!identityValues(table, profile, &values, error))
        return false;
    for (const auto &v : values)
        engine.setValue(v.first, v.second);
    return true;
}

bool applyIdentity(SimulatedDrive &drive, const TypeTable &table, const IdentityProfile &profile, QString *error)
{
    QList<QPair<quint16, quint32>> values;
    if (!identityValues(table, profile, &values, error))
        return false;
    for (const auto &v : values)
        drive.setValue(v.first, v.second);
    return true;
}

// A property the type lacks is skipped, and two properties that name the same address yield it
// once.
QList<quint16> settingNumbers(const TypeTable &table)
{
    QList<quint16> numbers;
    for (const char *property : {"AULset", "TimeUnitset"}) {
        const auto it = table.properties.constFind(QLatin1String(property));
        quint16 address = 0;
        if (it != table.properties.constEnd() && addressOf(it->number, &address) && !numbers.contains(address))
            numbers.append(address);
    }
    return numbers;
}


QList<QPair<quint16, quint32>> informationValues(const TypeTable &table, const InformationProfile &profile)
{
    QList<QPair<quint16, quint32>> values;
    // An empty or unreadable number is dropped here, which lets named() return an empty string for
    // a property the type lacks.
    const auto put = [&](const QString &comNo, quint32 value) {
        quint16 address = 0;
        if (!comNo.isEmpty() && addressOf(comNo, &address))
            values.append({address, wordOf(table, address, value)});
    };
    const auto named = [&](const QString &property) {
        const auto it = table.properties.constFind(property);
        return it == table.properties.constEnd() ? QString() : it->number.trimmed();
    };
    for (int i = 0; i < profile.pastTrips.size() && i < 10; ++i)
        put(named(QStringLiteral("PastTrip") + QString::number(i)), profile.pastTrips[i]);
    // The property names count from 1 and the list from 0: "Serial1" takes serialParts[0]. A
    // shorter list leaves the remaining parts unset.
    for (int n = 1; n <= 4 && n <= profile.serialParts.size(); ++n)
        put(named(QStringLiteral("Serial") + QString::number(n)), profile.serialParts[n - 1]);
    if (const TypeEntry *e = table.find(QStringLiteral("FE73"))) {
        qint64 version = profile.subCpuVersion;
        // Only a negative version asks for the fallback; an explicit 0 is kept. With -1, a
        // shipment value of 0 and a "CPU" value of 1234, the drive answers 1234.
        if (version < 0) {
            version = e->shipment;
            const auto cpu = table.properties.constFind(QStringLiteral("CPU"));
            if (version == 0 && cpu != table.properties.constEnd())
                version = cpu->value.toLongLong();
        }
        put(e->comNo, static_cast<quint32>(version));
    }
    if (const TypeEntry *e = table.find(QStringLiteral("FE14")))
        put(e->comNo, profile.operationHundredHours);
    return values;
}

// Has no failure to report, unlike applyIdentity(): what the type lacks is missing from the list.
void applyInformation(DriveEngine &engine, const TypeTable &table, const InformationProfile &profile)
{
    for (const auto &v : informationValues(table, profile))
        engine.setValue(v.first, v.second);
}

void applyInformation(SimulatedDrive &drive, const TypeTable &table, const InformationProfile &profile)
{
    for (const auto &v : informationValues(table, profile))
        drive.setValue(v.first, v.second);
}

bool parseNumberList(const QString &text, int base, QList<quint32> *values, QString *error)
{
    values->clear();
    // Empty text splits into one empty part and so fails, as does a trailing comma. On failure
    // `values` holds the numbers before the bad one.
    for (const QString &part : text.split(u',')) {
        bool ok = false;
        const uint v = part.trimmed().toUInt(&ok, base);
        if (!ok || v > 0xFFFF)
            return fail(error, QStringLiteral("\"%1\" is not a number 0 to 65535").arg(part.trimmed()));
        values->append(v);
    }
    return true;
}

} // namespace drivesim
