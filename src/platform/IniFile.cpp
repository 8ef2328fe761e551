/*
 * Holds an ini file as a list of text lines plus an index of sections and entries that refer to
 * those lines by number. Reads look in the index after load() has reread a file that seems
 * changed; writes edit the lines, then save() writes the whole text and rebuilds the index.
 * Between deferWrites() and commit(), save() only rebuilds the index and notes that a write is
 * due. Section and Entry pointers hold only until the next reread or rebuild, so methods look them
 * up afresh.
 */
#include "platform/IniFile.h"

#include <QFileInfo>
#include <QHash>
#include <utility>

namespace qvl {

namespace {

QString unquote(QString v)
{
    v = v.trimmed();
    // A pair needs two characters, so a lone quote stays. Trimming comes before the quotes are
    // taken off, so blanks inside them survive.
    if (v.size() >= 2) {
        const QChar f = v.front();
        if ((f == u'"' || f == u'\'') && v.back() == f)
            v = v.mid(1, v.size() - 2);
    }
    return v;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Writes made by this process, counted per file, so that a read notices a
// change even when the file's time stamp and size did not move.
QHash<QString, quint64> &writeGenerations()
{
    static QHash<QString, quint64> generations;
    return generations;
}

// Why a write could not be read back as written, or could add a line, a
// section or a key of its own: a line break anywhere; a section name with
// "]"; a key that is empty, holds "=", or begins (after blanks) as a section
// or a comment does. A value may begin with "[": its key comes first on its
// line. Empty when the write is safe.
QString unsafeWrite(const QString &section, const QString &key, const QString &value)
{
    auto breaksLine = [](const QString &t) { return t.contains(u'\r') || t.contains(u'\n'); };
    if (breaksLine(section) || section.contains(u']'))
        return QStringLiteral("The section name \"%1\" cannot be stored in an ini file.").arg(section);
    const QString k = key.trimmed();
    if (breaksLine(key) || k.isEmpty() || k.contains(u'=') || k.startsWith(u'[') || k.startsWith(u';'))
        return QStringLiteral("The key \"%1\" cannot be stored in an ini file.").arg(key);
    if (breaksLine(value))
        return QStringLiteral("The value of %1 in [%2] holds a line break; it is not stored.").arg(key, section);
    return QString();
}

} // namespace

// Leaves *value alone unless the whole text is a number in the int range. "-$1F" gives -31;
// "$-1F", "0x" and "12 a" are refused.
bool parseIniInteger(const QString &text, int *value)
{
    // One optional sign, then one optional "$" or "0x", then digits only.
    const QString t = text.trimmed();
    QStringView body(t);
    bool negative = false;
    if (body.startsWith(u'-') || body.startsWith(u'+')) {
        negative = body.front() == u'-';
        body = body.mid(1);
    }
    unsigned base = 10;
    if (body.startsWith(u'$')) {
        base = 16;
        body = body.mid(1);
    } else if (body.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        body = body.mid(2);
    }
    if (body.isEmpty())
        return false;
    // The magnitude is gathered without overflow up to the 64-bit range (2^63
    // for a negative number); beyond that the text is not a number.
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    quint64 magnitude = 0;
    for (QChar c : body) {
        const char16_t u = c.unicode();
        // Starting at base makes a character that is no hex digit fail the range test below, as
        // does "a" in a decimal number, where d becomes 10.
        unsigned d = base;
        if (u >= u'0' && u <= u'9')
            d = u - u'0';
        else if (u >= u'a' && u <= u'f')
            d = 10 + (u - u'a');
        else if (u >= u'A' && u <= u'F')
            d = 10 + (u - u'A');
        // This is magnitude * base + d <= limit solved for magnitude, so the test itself cannot
        // wrap. For "0x1F" the magnitude goes 0, 1, 31.
        if (d >= base || magnitude > (limit - d) / base)
            return false;
        magnitude = magnitude * base + d;
    }
    // Only now is the int range applied: "-2147483648" passes, its magnitude being 2^31, while
    // "2147483648" is refused. Negating in 64 bits keeps that lowest value from overflowing.
    if (magnitude > (negative ? quint64(1) << 31 : quint64(INT32_MAX)))
        return false;
    *value = static_cast<int>(negative ? -static_cast<qint64>(magnitude) : static_cast<qint64>(magnitude));
    return true;
}

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::exists() const
{
    return QFileInfo::exists(m_path);
}

void IniFile::load() const
{
    const QFileInfo fi(m_path);
    const QDateTime stamp = fi.exists() ? fi.lastModified() : QDateTime();
    const qint64 size = fi.exists() ? fi.size() : -1;
    const quint64 generation = writeGenerations().value(m_path);
    // A missing file has a null stamp and size -1, so a file that appears or vanishes also counts
    // as changed. The reread discards the lines in memory, deferred edits included.
    if (m_loaded && stamp == m_stamp && size == m_size && generation == m_generation)
        return;
    m_loaded = true;
    m_generation = generation;
    m_stamp = stamp;
    m_size = size;
    m_lines.clear();
    m_encoding = TextEncoding::Auto;
    m_eol = QStringLiteral("\r\n");
    m_finalEol = true;
    if (size >= 0) {
        TextReadResult r = readTextFile(m_path);
        if (r.ok) {
            m_encoding = r.encoding;
            const qsizetype lf = r.text.indexOf(u'\n');
            const qsizetype cr = r.text.indexOf(u'\r');
            // The first line break decides. In "a\r\nb" cr is 1 and lf is 2, so neither branch is
            // taken and CRLF stays; "a\nb" gives LF, and "a\rb" gives a lone CR.
            if (lf >= 0 && (cr < 0 || cr > lf))
                m_eol = QStringLiteral("\n");
            else if (cr >= 0 && (cr + 1 >= r.text.size() || r.text[cr + 1] != u'\n'))
                m_eol = QStringLiteral("\r");
            m_finalEol = r.text.isEmpty() || r.text.endsWith(u'\n') || r.text.endsWith(u'\r');
            m_lines = splitLines(r.text);
        }
    }
    parse();
}

void IniFile::parse() const
{
    m_sections.clear();
    Section *current = nullptr;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString t = m_lines[i].trimmed();
        if (t.startsWith(u'[')) {
            const qsizetype close = t.indexOf(u']');
            Section s;
            // A header without "]" takes the rest of the line, so "[Main" names Main; text after
            // the bracket is ignored.
            s.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
            s.headerLine = i;
            s.endLine = i + 1;
            m_sections.append(s);
            current = &m_sections.last();
            continue;
        }
        if (!current)
            continue;
        // Comments, blank lines and lines without a key belong to the section too; eraseSection()
        // removes them with it.
        current->endLine = i + 1;
        if (t.isEmpty() || t.startsWith(u';'))
            continue;
        const qsizetype eq = t.indexOf(u'=');
        // A line without "=", or with nothing before it, is not an entry, but it stays in m_lines
        // and so survives a save.
        if (eq <= 0)
            continue;
        current->entries.append({t.left(eq).trimmed(), unquote(t.mid(eq + 1)), i});
    }
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    load();
    // The first section of a name wins; a later one of the same name is not searched, though
    // readSections() lists it.
    for (const Section &s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

const IniFile::Entry *IniFile::findEntry(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    for (const Entry &e : s->entries)
        if (sameName(e.key, key))
            return &e;
    return nullptr;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Entry *e = findEntry(section, key);
    return e ? e->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const Entry *e = findEntry(section, key);
    int v = 0;
    if (e && parseIniInteger(e->value, &v))
        return v;
    return def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    const Entry *e = findEntry(section, key);
    if (!e)
        return def;
    bool ok = false;
    const double v = e->value.toDouble(&ok);
    return ok ? v : def;
}

QStringList IniFile::readSections() const
{
    load();
    QStringList names;
    for (const Section &s : m_sections)
        names.append(s.name);
    return names;
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList keys;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            keys.append(e.key);
    return keys;
}

QList<QPair<QString, QString>> IniFile::readSectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> out;
    if (const Section *s = findSection(section))
        for (const Entry &e : s->entries)
            out.append({e.key, e.value});
    return out;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findEntry(section, key) != nullptr;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    m_error = unsafeWrite(section, key, value);
    if (!m_error.isEmpty()) {
        // A deferred batch reports its first refused write at commit().
        if (m_deferred && m_refused.isEmpty())
            m_refused = m_error;
        return false;
    }
    load();
    const QString line = key + u'=' + value;
    if (const Entry *e = findEntry(section, key)) {
        const QString old = m_lines[e->line];
        // The text before the first "=" is kept, so the key's spelling and indent stay: writing 2
        // over "  Key = 1" gives "  Key =2".
        const qsizetype eq = old.indexOf(u'=');
        const QString kept = old.left(eq);
        m_lines[e->line] = kept + u'=' + value;
    } else if (const Section *s = findSection(section)) {
        int insertAt = s->endLine;
        while (insertAt > s->headerLine + 1 && m_lines[insertAt - 1].trimmed().isEmpty())
            --insertAt;
        m_lines.insert(insertAt, line);
    } else {
        m_lines.append(u'[' + section + u']');
        m_lines.append(line);
        m_finalEol = true;
    }
    return save();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString &section, const QString &key)
{
    const Entry *e = findEntry(section, key);
    if (!e)
        return true;
    m_lines.removeAt(e->line);
    return save();
}

bool IniFile::eraseSection(const QString &section)
{
    const Section *s = findSection(section);
    if (!s)
        return true;
    // The bounds are copied first, and removal runs backwards so that the line numbers still to be
    // removed stay right.
    const int from = s->headerLine;
    const int to = s->endLine;
    for (int i = to - 1; i >= from; --i)
        m_lines.removeAt(i);
    return save();
}

void IniFile::deferWrites()
{
    load();
    m_deferred = true;
}

bool IniFile::commit()
{
    m_deferred = false;
    const QString refused = std::exchange(m_refused, QString());
    if (m_pending) {
        m_pending = false;
        if (!save())
            return false;
    }
    if (refused.isEmpty())
        return true;
    // A successful save() clears m_error, so the refusal is put back for lastError().
    m_error = refused;
    return false;
}

bool IniFile::save()
{
    if (m_deferred) {
        // The edit may have shifted lines, so the index is rebuilt for the next read or write to
        // hit the right ones.
        parse();
        m_pending = true;
        return true;
    }
    QString text = m_lines.join(m_eol);
    if (m_finalEol && !m_lines.isEmpty())
        text += m_eol;
    QString err;
    // encodeText() turns to UTF-8 with a byte-order mark when the file's own
    // encoding cannot carry the text so that it reads back as written.
    const QByteArray data = encodeText(text, m_encoding);
    const bool ok = writeFileAtomic(m_path, data, &err);
    if (!ok) {
        m_error = err;
        // Forces load() past its change test, so that edits which were not stored also vanish from
        // memory.
        m_loaded = false; // the file on disk is the truth
        load();
        return false;
    }
    m_error.clear();
    // Later writes keep the encoding the file now has, as a fresh read would.
    if (m_encoding != TextEncoding::Utf16Le && data.startsWith("\xEF\xBB\xBF"))
        m_encoding = TextEncoding::Utf8Bom;
    // Recording the new count spares this object a reread of its own write, while other IniFile
    // objects on the same path see the count differ and reload.
    m_generation = ++writeGenerations()[m_path];
    const QFileInfo fi(m_path);
    m_stamp = fi.lastModified();
    m_size = fi.size();
    parse();
    return true;
}

} // namespace qvl
