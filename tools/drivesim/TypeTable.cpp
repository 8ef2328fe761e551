/*
 * Loads a drive type's parameter numbers, widths and shipment values from its folder. load() first
 * takes the type name from type.xml, because that name picks the .inv table, then decodes the
 * table's text and works in two passes: one gathers the rows and indexes them by number, the next
 * turns them into entries. Two passes are needed because a row's shipment value may refer to a row
 * further down. A failed load leaves entries empty, while folder, name and properties already
 * describe the new folder.
 */
#include "TypeTable.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace drivesim {

namespace {

int digit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return 10 + u - 'a';
    if (u >= 'A' && u <= 'F')
        return 10 + u - 'A';
    return -1;
}

QString decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(bytes.mid(2));
    }
    // Stateless makes a sequence cut off at the end of the data count as an error too. The bytes
    // are converted only when the result becomes a QString, so text has to be built before
    // hasError() is asked. Bytes that are not valid UTF-8 are then read as Latin-1, which accepts
    // any byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// The Name of type.xml's first "Type" element and its "ParaNo" entries.
void readTypeXml(const QString &folder, QString *typeName, QHash<QString, TypeTable::XmlEntry> *properties)
{
    typeName->clear();
    properties->clear();
    QFile f(QDir(folder).filePath(QStringLiteral("type.xml")));
    if (!f.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&f);
    int depth = 0;
    int typeDepth = -1;
    bool typeSeen = false;
    // Malformed XML also ends this loop, as atEnd() turns true on an error; what was read up to
    // there is kept.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (!typeSeen && xml.name() == QLatin1String("Type")) {
                typeSeen = true;
                typeDepth = depth;
                *typeName = xml.attributes().value(QLatin1String("Name")).toString();
            } else if (typeDepth > 0 && depth == typeDepth + 1 && xml.name() == QLatin1String("ParaNo")) {
                // The attributes must be read before readElementText(), which moves the reader on
                // to the end element.
                const QString property = xml.attributes().value(QLatin1String("Property")).toString();
                const QString value = xml.attributes().value(QLatin1String("Value")).toString();
                const QString number = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                --depth; // readElementText consumed the end element
                if (!property.isEmpty() && !properties->contains(property))
                    properties->insert(property, {number, value});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == typeDepth)
                typeDepth = -1;
            --depth;
        }
    }
}

// The English table: "<type form>(Eng).inv", else any "(Eng).inv", else any ".inv".
QString findTable(const QString &folder, const QString &typeName)
{
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    QString typeForm = typeName;
    const int v = typeName.lastIndexOf(QLatin1String("(V"));
    if (v >= 0)
        typeForm = typeName.left(v);
    // "ABC(V1)" gives "ABC(Eng).inv". With no type name the exact match is skipped, and the first
    // fallback in name order is taken.
    const QString wanted = typeForm + QStringLiteral("(Eng).inv");
    QString anyEnglish;
    QString anyTable;
    for (const QString &name : files) {
        if (!typeForm.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(name);
        if (anyEnglish.isEmpty() && name.endsWith(QLatin1String("(Eng).inv"), Qt::CaseInsensitive))
            anyEnglish = name;
        if (anyTable.isEmpty() && name.endsWith(QLatin1String(".inv"), Qt::CaseInsensitive))
            anyTable = name;
    }
    const QString found = !anyEnglish.isEmpty() ? anyEnglish : anyTable;
    return found.isEmpty() ? QString() : QDir(folder).filePath(found);
}

struct Row {
    QString comNo;
    QString dIndex;
    QString deflt;
    int bytes;
};

// A cell's number, its fraction cut off; 0 for a cell that holds none, or
// one beyond the 64-bit range (NaN and infinity included).
qint64 numberOf(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (ok)
        return v;
    // Only text that is no plain integer gets here, so large integers keep all their digits:
    // "12.7" gives 12 and "-3.9" gives -3. The upper bound is strict because 2^63 itself no longer
    // fits, and the negated test also catches NaN.
    const double d = text.toDouble(&ok);
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!ok || !(d >= -kTwoTo63 && d < kTwoTo63))
        return 0;
    return static_cast<qint64>(d);
}

} // namespace

bool addressOf(const QString &comNo, quint16 *address)
{
    if (comNo.size() < 4)
        return false;
    // For "r3" this is -1 * 16 + 3 = -13, and the mask makes it 0xF3. Characters after the fourth
    // are ignored.
    const int hi = (digit(comNo[0]) * 16 + digit(comNo[1])) & 0xFF;
    const int lo = (digit(comNo[2]) * 16 + digit(comNo[3])) & 0xFF;
    *address = static_cast<quint16>((hi << 8) | lo);
    return true;
}

QStringList splitTableLine(const QString &line)
{
    QStringList fields;
    QString field;
    int i = 0;
    const int n = line.size();
    // Running up to and including n gives a line ending in a comma its last, empty field: "a,"
    // yields two fields, and an empty line yields one.
    while (i <= n) {
        field.clear();
        if (i < n && line[i] == u'"') {
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
        }
        // Takes a plain field whole, or whatever follows a closing quote up to the comma, so "a"b
        // becomes ab. An unclosed quote has already run to the end of the line.
        while (i < n && line[i] != u',')
            field += line[i++];
        fields.append(field.trimmed());
        ++i; // over the comma (or past the end)
    }
    return fields;
}

QString TypeTable::typeForm() const
{
    const qsizetype v = typeName.lastIndexOf(QLatin1String("(V"));
    return v >= 0 ? typeName.left(v) : typeName;
}

// The pointer leads into entries and is good only until that list changes, as load() does. Of
// duplicate numbers the first is found.
const TypeEntry *TypeTable::find(const QString &comNo) const
{
    for (const TypeEntry &e : entries)
        if (e.comNo == comNo)
            return &e;
    return nullptr;
}

bool TypeTable::load(const QString &typeFolder, QString *error)
{
    entries.clear();
    folder = typeFolder;
    // A missing type.xml is no failure: the name stays empty and findTable() falls back to another
    // table.
    readTypeXml(folder, &typeName, &properties);
    tablePath = findTable(folder, typeName);
    if (tablePath.isEmpty()) {
        if (error)
            *error = QStringLiteral("no parameter table (.inv) in %1").arg(folder);
        return false;
    }
    QFile f(tablePath);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(tablePath, f.errorString());
        return false;
    }
    const QString text = decode(f.readAll());

    QList<Row> rows;
    QHash<QString, int> byNumber;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.size() < 7) // the table ends at the first short line
            break;
        const QStringList fields = splitTableLine(line);
        if (fields.size() < 7)
            continue;
        Row r{fields[0], fields[1], fields[2], fields[6].toInt() == 4 ? 4 : 2};
        // The first row of a duplicated number is the one references lead to, though every row
        // stays in the list.
        if (!byNumber.contains(r.comNo))
            byNumber.insert(r.comNo, static_cast<int>(rows.size()));
        rows.append(r);
    }

    for (const Row &r : rows) {
        quint16 address = 0;
        if (!addressOf(r.comNo, &address))
            continue;
        // Follow shipment references ("1": the default names another number).
        qint64 value = 0;
        const Row *at = &r;
        // With A referring to B and B holding 5, A gets 5 but keeps its own address and width. A
        // reference to an unknown number leaves 0, and so does a circle, which the limit of 32
        // steps breaks off.
        for (int depth = 0; at && depth < 32; ++depth) {
            if (at->dIndex == QLatin1String("1")) {
                const int next = byNumber.value(at->deflt, -1);
                at = next >= 0 ? &rows[next] : nullptr;
                continue;
            }
            value = numberOf(at->deflt);
            break;
        }
        entries.append({r.comNo, address, r.bytes, value});
    }
    if (entries.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 holds no parameters").arg(tablePath);
        return false;
    }
    return true;
}

} // namespace drivesim
