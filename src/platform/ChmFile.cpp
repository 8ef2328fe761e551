#include "platform/ChmFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <functional>

#include <chm_lib.h>

#include "platform/TextFile.h"

namespace qvl {

namespace {

// No page or picture of a help file comes near this; a larger entry is a
// damaged or hostile directory, not something to allocate.
constexpr quint64 MaxEntrySize = 32 * 1024 * 1024;
// Deeper lists in a site map are flattened onto the deepest level kept.
constexpr int MaxContentsDepth = 32;

QString fileLabel(const QString &path)
{
    return QFileInfo(path).fileName();
}

int collectEntry(chmFile *, chmUnitInfo *ui, void *context)
{
    auto *entries = static_cast<QStringList *>(context);
    entries->append(QString::fromUtf8(ui->path, qstrnlen(ui->path, CHM_MAX_PATHLEN)));
    return CHM_ENUMERATOR_CONTINUE;
}

bool isHtmlPage(const QString &path)
{
    return path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

QString firstPage(const QList<ChmTopic> &topics)
{
    for (const ChmTopic &t : topics) {
        if (!t.local.isEmpty() && t.local.startsWith(u'/'))
            return t.local;
        const QString below = firstPage(t.children);
        if (!below.isEmpty())
            return below;
    }
    return QString();
}

// The names in the file's directory, read from its listing chunks ("PMGL")
// in file order. chmlib walks the chain of listing chunks from the one the
// header names as the first; some compilers name the wrong one and the walk
// misses entries, so every chunk is read here. Outside input: every length
// and count is checked against the bytes there are. `complete` tells whether
// the file holds all the bytes that its uncompressed section's entries (the
// compressed pages among them) claim: a cut-off file does not.
QStringList scanDirectory(const QString &path, bool *complete)
{
    *complete = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(0x60);
    if (head.size() < 0x58 || !head.startsWith("ITSF"))
        return {};
    auto u32 = [](const QByteArray &b, qsizetype at) -> quint32 {
        if (at < 0 || at + 4 > b.size())
            return 0;
        const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    };
    auto u64 = [&](const QByteArray &b, qsizetype at) { return u32(b, at) | quint64(u32(b, at + 4)) << 32; };
    const quint64 dirOffset = u64(head, 0x48);
    const quint64 fileSize = quint64(file.size());
    const quint64 contentOffset = u32(head, 4) >= 3 ? u64(head, 0x58) : dirOffset + u64(head, 0x50);
    bool fits = contentOffset <= fileSize;
    if (dirOffset >= fileSize || !file.seek(qint64(dirOffset)))
        return {};
    const QByteArray itsp = file.read(0x54);
    if (itsp.size() < 0x54 || !itsp.startsWith("ITSP"))
        return {};
    const quint32 headerLength = u32(itsp, 0x08);
    const quint32 blockLength = u32(itsp, 0x10);
    const quint32 blockCount = u32(itsp, 0x2C);
    if (headerLength < 0x54 || blockLength < 32 || blockLength > 1024 * 1024
        || dirOffset + headerLength + quint64(blockLength) * blockCount > fileSize)
        return {};
    QStringList names;
    for (quint32 i = 0; i < blockCount; ++i) {
        if (!file.seek(qint64(dirOffset + headerLength + quint64(i) * blockLength)))
            break;
        const QByteArray block = file.read(blockLength);
        if (block.size() != qsizetype(blockLength) || !block.startsWith("PMGL"))
            continue;
        const quint32 freeSpace = u32(block, 4);
        if (freeSpace > blockLength - 20)
            continue;
        const qsizetype end = qsizetype(blockLength - freeSpace);
        qsizetype pos = 20;
        auto encint = [&](quint64 *value) {
            *value = 0;
            for (int n = 0; n < 9 && pos < end; ++n) {
                const uchar c = uchar(block[pos++]);
                *value = (*value << 7) | (c & 0x7F);
                if (!(c & 0x80))
                    return true;
            }
            return false;
        };
        while (pos < end) {
            quint64 nameLength = 0;
            if (!encint(&nameLength) || nameLength == 0 || nameLength > quint64(end - pos))
                break;
            names.append(QString::fromUtf8(block.constData() + pos, qsizetype(nameLength)));
            pos += qsizetype(nameLength);
            quint64 section = 0;
            quint64 offset = 0;
            quint64 length = 0;
            if (!encint(&section) || !encint(&offset) || !encint(&length))
                break;
            if (section == 0 && (offset > fileSize || length > fileSize || contentOffset + offset + length > fileSize))
                fits = false;
        }
    }
    *complete = fits;
    return names;
}

// --- The site map's tag reader ---------------------------------------------

QString decodeEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i + 1);
        if (semi < 0 || semi - i > 10) {
            out += c;
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, semi - i - 1);
        QString replacement;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                        : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t ch = code;
                replacement = QString::fromUcs4(&ch, 1);
            }
        } else {
            static const QHash<QString, QString> named = {
                {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
                {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
                {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QString(QChar(0xA0))},
            };
            replacement = named.value(name.toLower());
        }
        if (replacement.isEmpty()) {
            out += c;
            ++i;
            continue;
        }
        out += replacement;
        i = semi + 1;
    }
    return out;
}

struct Tag {
    QString name;    // lower case
    bool end = false;
    QHash<QString, QString> attributes; // lower-case names, decoded values
};

class TagReader {
public:
    explicit TagReader(const QString &text) : m_text(text) {}

    // The next tag; false at the end of the text.
    bool next(Tag *tag)
    {
        const qsizetype n = m_text.size();
        while (m_pos < n) {
            const qsizetype lt = m_text.indexOf(u'<', m_pos);
            if (lt < 0) {
                m_pos = n;
                return false;
            }
            m_pos = lt + 1;
            if (m_text.mid(m_pos, 3) == QLatin1String("!--")) {
                const qsizetype close = m_text.indexOf(QLatin1String("-->"), m_pos + 3);
                m_pos = close < 0 ? n : close + 3;
                continue;
            }
            *tag = Tag();
            if (m_pos < n && m_text[m_pos] == u'/') {
                tag->end = true;
                ++m_pos;
            }
            const qsizetype nameStart = m_pos;
            while (m_pos < n && (m_text[m_pos].isLetterOrNumber() || m_text[m_pos] == u'!'))
                ++m_pos;
            tag->name = m_text.mid(nameStart, m_pos - nameStart).toLower();
            readAttributes(tag);
            if (tag->name.isEmpty())
                continue; // a lone "<" in text
            return true;
        }
        return false;
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    void readAttributes(Tag *tag)
    {
        const qsizetype n = m_text.size();
        while (true) {
            skipBlanks();
            if (m_pos >= n)
                return;
            const QChar c = m_text[m_pos];
            if (c == u'>') {
                ++m_pos;
                return;
            }
            if (c == u'/' || c == u'<') {
                if (c == u'/')
                    ++m_pos;
                else
                    return; // an unclosed tag: the next one starts here
                continue;
            }
            const qsizetype nameStart = m_pos;
            while (m_pos < n && !m_text[m_pos].isSpace() && m_text[m_pos] != u'=' && m_text[m_pos] != u'>'
                   && m_text[m_pos] != u'/' && m_text[m_pos] != u'<')
                ++m_pos;
            const QString name = m_text.mid(nameStart, m_pos - nameStart).toLower();
            skipBlanks();
            QString value;
            if (m_pos < n && m_text[m_pos] == u'=') {
                ++m_pos;
                skipBlanks();
                if (m_pos < n && (m_text[m_pos] == u'"' || m_text[m_pos] == u'\'')) {
                    const QChar quote = m_text[m_pos++];
                    qsizetype close = m_text.indexOf(quote, m_pos);
                    if (close < 0)
                        close = n;
                    value = m_text.mid(m_pos, close - m_pos);
                    m_pos = qMin(close + 1, n);
                } else {
                    const qsizetype start = m_pos;
                    while (m_pos < n && !m_text[m_pos].isSpace() && m_text[m_pos] != u'>')
                        ++m_pos;
                    value = m_text.mid(start, m_pos - start);
                }
            }
            if (!name.isEmpty() && !tag->attributes.contains(name))
                tag->attributes.insert(name, decodeEntities(value));
        }
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

} // namespace

QList<ChmTopic> parseSitemap(const QString &html)
{
    QList<ChmTopic> root;
    QList<QList<ChmTopic> *> levels{&root};
    bool inObject = false;
    bool sitemapObject = false;
    ChmTopic item;
    // An object ends at its end tag, or where a list, an item or another
    // object starts, or at the end of the text.
    auto finishObject = [&] {
        if (inObject && sitemapObject && (!item.name.isEmpty() || !item.local.isEmpty()))
            levels.last()->append(item);
        inObject = false;
        item = ChmTopic();
    };
    TagReader reader(html);
    Tag tag;
    while (reader.next(&tag)) {
        if (tag.name == QLatin1String("ul")) {
            finishObject();
            QList<ChmTopic> *current = levels.last();
            if (!tag.end) {
                // A list opens the children of the item before it.
                if (!current->isEmpty() && levels.size() < MaxContentsDepth)
                    levels.append(&current->last().children);
                else
                    levels.append(current);
            } else if (levels.size() > 1) {
                levels.removeLast();
            }
        } else if (tag.name == QLatin1String("li")) {
            finishObject();
        } else if (tag.name == QLatin1String("object")) {
            finishObject();
            if (!tag.end) {
                inObject = true;
                sitemapObject = tag.attributes.value(QStringLiteral("type")).compare(QLatin1String("text/sitemap"),
                                                                                    Qt::CaseInsensitive)
                    == 0;
            }
        } else if (tag.name == QLatin1String("param") && inObject && sitemapObject) {
            const QString name = tag.attributes.value(QStringLiteral("name")).trimmed();
            const QString value = tag.attributes.value(QStringLiteral("value")).trimmed();
            if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 && item.name.isEmpty())
                item.name = value;
            else if (name.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0 && item.local.isEmpty())
                item.local = value;
        }
    }
    finishObject();
    return root;
}

// --- ChmFile -----------------------------------------------------------------

struct ChmFile::Handle {
    chmFile *file = nullptr;
    QHash<QString, QString> byLowerPath; // file entries only
    ~Handle()
    {
        if (file)
            chm_close(file);
    }
};

ChmFile::ChmFile() = default;
ChmFile::~ChmFile() = default;

void ChmFile::close()
{
    m_handle.reset();
    m_path.clear();
    m_entries.clear();
    m_title.clear();
    m_contentsFile.clear();
    m_defaultPage.clear();
    m_contents.clear();
}

bool ChmFile::isOpen() const
{
    return m_handle != nullptr;
}

bool ChmFile::open(const QString &path, QString *error)
{
    close();
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        close();
        return false;
    };
    const QString name = fileLabel(path);
    if (path.endsWith(QLatin1String(".hlp"), Qt::CaseInsensitive))
        return fail(QStringLiteral("%1 is a WinHelp file (.hlp). This system cannot show WinHelp files; "
                                   "the help is needed as a compiled HTML help file (.chm).")
                        .arg(name));
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("The help file %1 does not exist.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The help file %1 cannot be read: %2").arg(path, file.errorString()));
    if (file.read(4) != QByteArrayLiteral("ITSF"))
        return fail(QStringLiteral("%1 is not a compiled help file (.chm), or it is damaged.").arg(name));
    file.close();

    auto handle = std::make_unique<Handle>();
    handle->file = chm_open(QFile::encodeName(path).constData());
    if (!handle->file)
        return fail(QStringLiteral("The help file %1 is damaged: its header cannot be read.").arg(name));
    bool complete = false;
    QStringList entries = scanDirectory(path, &complete);
    QStringList walked;
    if (!chm_enumerate(handle->file, CHM_ENUMERATE_ALL, collectEntry, &walked) && entries.isEmpty())
        return fail(QStringLiteral("The help file %1 is damaged: its directory cannot be read.").arg(name));
    const QSet<QString> listed(entries.cbegin(), entries.cend());
    for (const QString &e : std::as_const(walked)) {
        if (!listed.contains(e))
            entries.append(e);
    }
    if (entries.isEmpty())
        return fail(QStringLiteral("The help file %1 is damaged: its directory cannot be read.").arg(name));
    if (!complete)
        return fail(QStringLiteral("The help file %1 is damaged: it is shorter than its directory says.").arg(name));
    for (const QString &e : entries) {
        if (e.startsWith(u'/') && !e.endsWith(u'/'))
            handle->byLowerPath.insert(e.toLower(), e);
    }
    m_handle = std::move(handle);
    m_path = path;
    m_entries = entries;

    readSystemRecords();
    readContents();
    if (!m_defaultPage.isEmpty())
        m_defaultPage = findEntry(m_defaultPage).isEmpty() ? QString() : m_defaultPage;
    if (m_defaultPage.isEmpty())
        m_defaultPage = firstPage(m_contents);
    if (m_defaultPage.isEmpty()) {
        for (const QString &e : m_entries) {
            if (e.startsWith(u'/') && isHtmlPage(e)) {
                m_defaultPage = e;
                break;
            }
        }
    }
    if (m_defaultPage.isEmpty())
        return fail(QStringLiteral("The help file %1 holds no page.").arg(name));
    // A file whose pages cannot be unpacked is damaged even when its directory
    // reads well: try the first page now rather than show an empty window.
    QByteArray probe;
    QString readError;
    if (!read(m_defaultPage.section(u'#', 0, 0), &probe, &readError))
        return fail(readError);
    return true;
}

void ChmFile::readSystemRecords()
{
    // #SYSTEM: a version word, then records of a 16-bit code, a 16-bit length
    // and that many bytes. Code 0 names the contents file, 2 the default
    // topic, 3 the title; each a zero-terminated text.
    QByteArray bytes;
    if (!read(QStringLiteral("/#SYSTEM"), &bytes))
        return;
    qsizetype pos = 4;
    while (pos + 4 <= bytes.size()) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + pos);
        const int code = p[0] | (p[1] << 8);
        const qsizetype length = p[2] | (p[3] << 8);
        pos += 4;
        if (pos + length > bytes.size())
            break;
        QByteArray data = bytes.mid(pos, length);
        pos += length;
        const qsizetype nul = data.indexOf('\0');
        if (nul >= 0)
            data.truncate(nul);
        const QString text = decodeText(data).trimmed();
        if (code == 0 && m_contentsFile.isEmpty())
            m_contentsFile = normalizePath(text);
        else if (code == 2 && m_defaultPage.isEmpty()) {
            const QString page = normalizePath(text);
            const QString anchor = text.section(u'#', 1);
            m_defaultPage = page.isEmpty() || anchor.isEmpty() ? page : page + u'#' + anchor;
        } else if (code == 3 && m_title.isEmpty())
            m_title = text;
    }
}

void ChmFile::readContents()
{
    QString map = m_contentsFile.isEmpty() ? QString() : findEntry(m_contentsFile);
    if (map.isEmpty()) {
        for (const QString &e : m_entries) {
            if (e.startsWith(u'/') && e.endsWith(QLatin1String(".hhc"), Qt::CaseInsensitive)) {
                map = e;
                break;
            }
        }
    }
    if (map.isEmpty())
        return;
    m_contentsFile = map;
    const QString html = readText(map);
    QList<ChmTopic> topics = parseSitemap(html);
    // The pages become paths of the file; a page of another file
    // ("other.chm::/a.htm") or outside it stays as a heading without a page.
    std::function<void(QList<ChmTopic> &)> resolve = [&](QList<ChmTopic> &list) {
        for (ChmTopic &t : list) {
            QString local = t.local;
            if (!local.isEmpty()) {
                const QString anchor = local.section(u'#', 1);
                const bool foreign = local.contains(QLatin1String("::")) || local.contains(QLatin1String("://"));
                const QString page = foreign ? QString() : normalizePath(local, map);
                t.local = page.isEmpty() ? QString() : (anchor.isEmpty() ? page : page + u'#' + anchor);
            }
            resolve(t.children);
        }
    };
    resolve(topics);
    m_contents = topics;
}

QStringList ChmFile::entries() const
{
    return m_entries;
}

QString ChmFile::findEntry(const QString &path) const
{
    if (!m_handle)
        return QString();
    // The file's own entries ("/#SYSTEM", "/$OBJINST") as they are spelt...
    if (path.startsWith(u'/')) {
        const QString exact = m_handle->byLowerPath.value(path.toLower());
        if (!exact.isEmpty())
            return exact;
    }
    // ...its pages as a link names them.
    const QString clean = normalizePath(path);
    if (clean.isEmpty())
        return QString();
    return m_handle->byLowerPath.value(clean.toLower());
}

bool ChmFile::read(const QString &path, QByteArray *bytes, QString *error) const
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    bytes->clear();
    if (!m_handle)
        return fail(QStringLiteral("No help file is open."));
    const QString entry = findEntry(path);
    if (entry.isEmpty())
        return fail(QStringLiteral("%1 is not in the help file %2.").arg(path, fileLabel(m_path)));
    chmUnitInfo ui{};
    if (chm_resolve_object(m_handle->file, entry.toUtf8().constData(), &ui) != CHM_RESOLVE_SUCCESS)
        return fail(QStringLiteral("%1 cannot be found in the help file %2: the file is damaged.")
                        .arg(entry, fileLabel(m_path)));
    if (ui.length > MaxEntrySize)
        return fail(QStringLiteral("%1 in the help file %2 is too large (the file is damaged).")
                        .arg(entry, fileLabel(m_path)));
    QByteArray data(qsizetype(ui.length), Qt::Uninitialized);
    if (ui.length > 0) {
        const LONGINT64 got = chm_retrieve_object(m_handle->file, &ui, reinterpret_cast<unsigned char *>(data.data()),
                                                  0, LONGINT64(ui.length));
        if (got != LONGINT64(ui.length))
            return fail(QStringLiteral("%1 cannot be read from the help file %2: the file is damaged.")
                            .arg(entry, fileLabel(m_path)));
    }
    *bytes = data;
    return true;
}

QString ChmFile::readText(const QString &path, QString *error) const
{
    QByteArray bytes;
    if (!read(path, &bytes, error))
        return QString();
    return decodeText(bytes);
}

QString ChmFile::normalizePath(const QString &path, const QString &base)
{
    QString p = path;
    p.replace(u'\\', u'/');
    const qsizetype cut = p.indexOf(QRegularExpression(QStringLiteral("[#?]")));
    if (cut >= 0)
        p.truncate(cut);
    if (p.isEmpty())
        return QString();
    QStringList parts;
    if (!p.startsWith(u'/')) {
        QString b = base;
        b.replace(u'\\', u'/');
        parts = b.split(u'/', Qt::SkipEmptyParts);
        if (!parts.isEmpty() && !b.endsWith(u'/'))
            parts.removeLast(); // the base's own file name
    }
    const QStringList segments = p.split(u'/');
    for (const QString &seg : segments) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (parts.isEmpty())
                return QString();
            parts.removeLast();
            continue;
        }
        parts.append(seg);
    }
    if (parts.isEmpty())
        return QString();
    QString out = u'/' + parts.join(u'/');
    if (p.endsWith(u'/'))
        out += u'/';
    return out;
}

HelpTopic parameterHelpTopic(const QString &typeForm, const QString &title, bool typePage)
{
    if (typePage) {
        const qsizetype paren = typeForm.indexOf(u'(');
        const QString form = paren < 0 ? typeForm : typeForm.left(paren);
        return {QStringLiteral("html/") + form + QStringLiteral(".html"), title};
    }
    return {QStringLiteral("html/") + title.toLower() + QStringLiteral(".htm"), QString()};
}

} // namespace qvl
