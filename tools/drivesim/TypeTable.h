#pragma once
// What the simulated drive knows of its type: the communication numbers of
// the type's parameter table, their width and their shipment values, and the
// numbers its type.xml names (identification, multi-rating, time unit). Read
// with parsers of its own from the type folder's "<type form>(Eng).inv" and
// type.xml.

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace drivesim {

struct TypeEntry {
    QString comNo;     // as written in the table, e.g. "FC10", "r300"
    quint16 address;   // the two address bytes the frames carry
    int bytes;         // 4 for a 32-bit parameter, else 2
    qint64 shipment;   // shipment value
};

class TypeTable {
public:
    // Reads the table of a type folder. False with the reason when there is
    // no table or it cannot be read.
    bool load(const QString &folder, QString *error);

    // The type form: the type name before its "(V" CPU label.
    QString typeForm() const;
    // The entry of a communication number (exact text), or null.
    const TypeEntry *find(const QString &comNo) const;

    QString folder;
    QString typeName;  // type.xml "Type" Name, when there is one
    QString tablePath;
    QList<TypeEntry> entries;

    // A "ParaNo" entry of type.xml's first "Type" element.
    struct XmlEntry {
        QString number; // the element text (a communication number)
        QString value;  // its Value attribute
    };
    // The first entry of each property ("Type", "CPU", "Area", "CapaDrive",
    // "AULset", ...).
    QHash<QString, XmlEntry> properties;
};

// Two address bytes of a communication number: each pair of characters is
// d0 * 16 + d1 (low 8 bits) with hex digits counting 0-15 and any other
// character -1, so "r300" is F3 00. False when shorter than four characters.
bool addressOf(const QString &comNo, quint16 *address);

// Splits one table line at commas; a field that starts with a double quote
// runs to the closing quote (a doubled quote stands for one).
QStringList splitTableLine(const QString &line);

} // namespace drivesim
