#include "platform/ChmFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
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

// The directory's bounds. Help files hold a few thousand entries in chunks
// of 4 or 8 KB, indexed two or three levels deep.
constexpr int MaxEntries = 100000;
constexpr quint64 MaxTotalSize = quint64(1) << 30;
constexpr quint32 MaxChunkLength = 1024 * 1024;
constexpr int MaxIndexDepth = 16;
// The longest name chmlib takes (CHM_MAX_PATHLEN).
constexpr quint64 MaxNameLength = 512;
// The compressed section: LZX frames of 32 KB, windows of 32 KB to 2 MB, and
// chmlib's buffer for one compressed frame (a frame and 6 KB).
constexpr quint64 LzxFrame = 0x8000;
constexpr quint64 LzxFrameBuffer = LzxFrame + 6144;
const char *const ResetTableName = "::DataSpace/Storage/MSCompressed/Transform/"
                                   "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
const char *const ControlDataName = "::DataSpace/Storage/MSCompressed/ControlData";
const char *const ContentName = "::DataSpace/Storage/MSCompressed/Content";

QString fileLabel(const QString &path)
{
    return QFileInfo(path).fileName();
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

quint32 le32(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint64 le64(const QByteArray &b, qsizetype at)
{
    return le32(b, at) | quint64(le32(b, at + 4)) << 32;
}

// a + b <= limit, without overflow.
bool fitsWithin(quint64 a, quint64 b, quint64 limit)
{
    return a <= limit && b <= limit - a;
}

// One entry of a listing chunk: its name and where its bytes are.
struct DirEntry {
    QByteArray name;
    quint64 section = 0;
    quint64 offset = 0;
    quint64 length = 0;
};

// What chmlib will read of a file, read and checked here first: chmlib trusts
// every number of a file, loops on a chain or index that leads back to
// itself, and divides and allocates by the numbers of the compressed
// section. A file that would lead it astray is refused before chmlib sees
// it. Every chunk of the directory is read in file order (some compilers
// name the wrong first chunk, so the chain of chunks is not followed).
class ChmLayout {
public:
    // False with the reason (a sentence's end: "its ... is damaged").
    bool read(const QString &path, QString *damage);

    // The listing in file order; a name seen twice ends it.
    QStringList names;
    // The length of the uncompressed section in the file and of the
    // compressed section once unpacked; the compressed section is usable.
    quint64 plainLength = 0;
    quint64 packedLength = 0;
    bool packed = false;

private:
    bool chunkEntries(const QByteArray &chunk, bool listing, QList<DirEntry> *entries, QList<quint32> *children);
    bool indexAcyclic(qint32 root);
    bool checkCompression(const QList<DirEntry> &all, QString *damage);
    QByteArray bytesAt(quint64 at, quint64 count);

    QFile m_file;
    quint64 m_size = 0;
    quint64 m_dataOffset = 0;
    quint32 m_chunkCount = 0;
    // Per chunk: its index children (PMGI), or none.
    QList<QList<quint32>> m_children;
    QList<bool> m_isIndex;
};

QByteArray ChmLayout::bytesAt(quint64 at, quint64 count)
{
    if (!fitsWithin(at, count, m_size) || !m_file.seek(qint64(at)))
        return QByteArray();
    const QByteArray b = m_file.read(qint64(count));
    return quint64(b.size()) == count ? b : QByteArray();
}

// The entries of a listing chunk ("PMGL") or the children of an index chunk
// ("PMGI"); false when an entry runs past the chunk's used part, which
// chmlib would read beyond its buffer.
bool ChmLayout::chunkEntries(const QByteArray &chunk, bool listing, QList<DirEntry> *entries,
                             QList<quint32> *children)
{
    const qsizetype header = listing ? 20 : 8;
    const quint32 freeSpace = le32(chunk, 4);
    if (freeSpace > quint64(chunk.size() - header))
        return true; // chmlib reads no entry of it
    const qsizetype end = chunk.size() - qsizetype(freeSpace);
    qsizetype pos = header;
    auto encint = [&](quint64 *value) {
        *value = 0;
        for (int n = 0; n < 9 && pos < end; ++n) {
            const uchar c = uchar(chunk[pos++]);
            *value = (*value << 7) | (c & 0x7F);
            if (!(c & 0x80))
                return true;
        }
        return false;
    };
    while (pos < end) {
        quint64 nameLength = 0;
        if (!encint(&nameLength) || nameLength > MaxNameLength || nameLength > quint64(end - pos))
            return false;
        DirEntry e;
        e.name = chunk.mid(pos, qsizetype(nameLength));
        pos += qsizetype(nameLength);
        if (listing) {
            if (!encint(&e.section) || !encint(&e.offset) || !encint(&e.length))
                return false;
            entries->append(e);
        } else {
            quint64 child = 0;
            if (!encint(&child) || child >= m_chunkCount)
                return false;
            children->append(quint32(child));
        }
    }
    return true;
}

// The index from its root down: no chunk leads back to one above it, and it
// is at most MaxIndexDepth deep, so that chmlib's search ends.
bool ChmLayout::indexAcyclic(qint32 root)
{
    enum Mark : char { Unseen, Open, Done };
    QList<char> mark(m_chunkCount, Unseen);
    std::function<bool(quint32, int)> visit = [&](quint32 n, int depth) {
        if (!m_isIndex[n] || mark[n] == Done)
            return true;
        if (mark[n] == Open || depth > MaxIndexDepth)
            return false;
        mark[n] = Open;
        for (quint32 c : std::as_const(m_children[n]))
            if (!visit(c, depth + 1))
                return false;
        mark[n] = Done;
        return true;
    };
    return visit(quint32(root), 0);
}

bool ChmLayout::read(const QString &path, QString *damage)
{
    auto refuse = [&](const QString &why) {
        *damage = why;
        return false;
    };
    const QString directoryDamaged = QStringLiteral("its directory cannot be read");
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("it cannot be read"));
    m_size = quint64(m_file.size());
    // The header (chmlib reads its 0x60 bytes whatever its version).
    const QByteArray head = bytesAt(0, 0x60);
    const quint32 version = le32(head, 4);
    const quint32 headLength = le32(head, 8);
    if (head.isEmpty() || (version != 2 && version != 3) || headLength < (version == 2 ? 0x58u : 0x60u))
        return refuse(QStringLiteral("its header cannot be read"));
    const quint64 dirOffset = le64(head, 0x48);
    m_dataOffset = version == 3 ? le64(head, 0x58) : dirOffset + le64(head, 0x50);
    const QByteArray itsp = bytesAt(dirOffset, 0x54);
    if (!itsp.startsWith("ITSP") || le32(itsp, 4) != 1 || le32(itsp, 8) != 0x54)
        return refuse(directoryDamaged);
    const quint32 chunkLength = le32(itsp, 0x10);
    const qint32 indexRoot = qint32(le32(itsp, 0x1C));
    const qint32 firstListing = qint32(le32(itsp, 0x20));
    m_chunkCount = le32(itsp, 0x2C);
    if (chunkLength < 32 || chunkLength > MaxChunkLength || m_chunkCount == 0
        || quint64(m_chunkCount) * chunkLength > m_size - qMin(m_size, dirOffset + 0x54))
        return refuse(directoryDamaged);
    // chmlib searches from the index root, or from the first listing chunk
    // when there is no index.
    const qint32 root = indexRoot <= -1 ? firstListing : indexRoot;
    if (root < 0 || quint32(root) >= m_chunkCount)
        return refuse(directoryDamaged);

    QList<DirEntry> all;
    m_children.resize(m_chunkCount);
    m_isIndex.fill(false, m_chunkCount);
    for (quint32 i = 0; i < m_chunkCount; ++i) {
        const QByteArray chunk = bytesAt(dirOffset + 0x54 + quint64(i) * chunkLength, chunkLength);
        const bool listing = chunk.startsWith("PMGL");
        m_isIndex[i] = chunk.startsWith("PMGI");
        if ((listing || m_isIndex[i]) && !chunkEntries(chunk, listing, &all, &m_children[i]))
            return refuse(directoryDamaged);
        if (all.size() > MaxEntries)
            return refuse(QStringLiteral("its directory holds more than %1 entries").arg(MaxEntries));
    }
    if (all.isEmpty() || !indexAcyclic(root))
        return refuse(directoryDamaged);

    m_dataOffset = qMin(m_dataOffset, m_size);
    plainLength = m_size - m_dataOffset;
    if (!checkCompression(all, damage))
        return false;
    QSet<QByteArray> seen;
    quint64 total = 0;
    for (const DirEntry &e : std::as_const(all)) {
        const QByteArray folded = e.name.toLower();
        if (seen.contains(folded))
            break; // a name seen twice: a listing that starts over
        seen.insert(folded);
        if (e.section > 1)
            return refuse(directoryDamaged);
        if (!fitsWithin(e.offset, e.length, e.section == 0 ? plainLength : (packed ? packedLength : ~quint64(0))))
            return refuse(e.section == 0 ? QStringLiteral("it is shorter than its directory says")
                                         : QStringLiteral("its compressed pages are shorter than its directory says"));
        total += qMin(e.length, MaxTotalSize);
        if (total > MaxTotalSize)
            return refuse(QStringLiteral("its directory claims more than 1 GB"));
        names.append(QString::fromUtf8(e.name));
    }
    return true;
}

// The compressed section: when the file has one, the numbers that chmlib
// divides and allocates by and the table of compressed frames it reads by
// are checked here.
bool ChmLayout::checkCompression(const QList<DirEntry> &all, QString *damage)
{
    const QString broken = QStringLiteral("its compressed section is damaged");
    auto refuse = [&] {
        *damage = broken;
        return false;
    };
    // Each of the three entries once at most, spelt in any case (chmlib
    // finds names without regard to case).
    const DirEntry *found[3] = {};
    const char *const wanted[3] = {ResetTableName, ControlDataName, ContentName};
    for (const DirEntry &e : all) {
        for (int k = 0; k < 3; ++k) {
            if (e.name.compare(wanted[k], Qt::CaseInsensitive) != 0)
                continue;
            if (found[k] || e.section > 1)
                return refuse();
            found[k] = &e;
        }
    }
    const DirEntry *reset = found[0];
    const DirEntry *control = found[1];
    const DirEntry *content = found[2];
    // chmlib reads the compressed section only with all three in the
    // uncompressed section.
    if (!reset || !control || !content || reset->section != 0 || control->section != 0 || content->section != 0)
        return true;
    if (!fitsWithin(reset->offset, reset->length, plainLength) || !fitsWithin(control->offset, control->length, plainLength)
        || !fitsWithin(content->offset, content->length, plainLength))
        return refuse();

    // The control data, as chmlib takes it: sizes in 32 KB units from
    // version 2 on (32-bit arithmetic).
    if (control->length < 0x18 || control->length > 256)
        return refuse();
    const QByteArray c = bytesAt(m_dataOffset + control->offset, control->length);
    if (c.mid(4, 4) != "LZXC")
        return refuse();
    quint32 resetInterval = le32(c, 0x0C);
    quint32 windowSize = le32(c, 0x10);
    const quint32 windowsPerReset = le32(c, 0x14);
    if (le32(c, 8) == 2) {
        resetInterval *= 0x8000u;
        windowSize *= 0x8000u;
    }
    if (windowSize < 0x8000u || windowSize > 0x200000u || (windowSize & (windowSize - 1)) != 0
        || resetInterval == 0 || resetInterval % (windowSize / 2) != 0 || windowsPerReset == 0
        || quint32(resetInterval / (windowSize / 2) * windowsPerReset) == 0)
        return refuse();

    // The reset table: the frame length, and the start of every compressed
    // frame in order, none longer than chmlib's frame buffer.
    const QByteArray r = bytesAt(m_dataOffset + reset->offset, qMin<quint64>(reset->length, 0x28));
    if (reset->length < 0x28 || le32(r, 0) != 2)
        return refuse();
    const quint32 frames = le32(r, 4);
    const quint32 tableOffset = le32(r, 0x0C);
    const quint64 unpacked = le64(r, 0x10);
    const quint64 packedSize = le64(r, 0x18);
    if (le64(r, 0x20) != LzxFrame || frames == 0 || !fitsWithin(tableOffset, quint64(frames) * 8, reset->length)
        || unpacked > quint64(frames) * LzxFrame || packedSize > content->length)
        return refuse();
    const QByteArray table = bytesAt(m_dataOffset + reset->offset + tableOffset, quint64(frames) * 8);
    quint64 previous = 0;
    for (quint32 i = 0; i <= frames; ++i) {
        const quint64 start = i < frames ? le64(table, qsizetype(i) * 8) : packedSize;
        if (start < previous || (i > 0 && start - previous > LzxFrameBuffer) || start > packedSize)
            return refuse();
        previous = start;
    }
    packed = true;
    packedLength = unpacked;
    return true;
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
    // What chmlib may be asked to read (ChmLayout).
    quint64 plainLength = 0;
    quint64 packedLength = 0;
    bool packed = false;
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

    ChmLayout layout;
    QString damage;
    if (!layout.read(path, &damage))
        return fail(QStringLiteral("The help file %1 is damaged: %2.").arg(name, damage));
    auto handle = std::make_unique<Handle>();
    handle->plainLength = layout.plainLength;
    handle->packedLength = layout.packedLength;
    handle->packed = layout.packed;
    handle->file = chm_open(QFile::encodeName(path).constData());
    if (!handle->file)
        return fail(QStringLiteral("The help file %1 is damaged: its header cannot be read.").arg(name));
    const QStringList entries = layout.names;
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
    // chmlib reads what the entry says; it stays within its section.
    const bool inside = ui.space == CHM_UNCOMPRESSED ? fitsWithin(ui.start, ui.length, m_handle->plainLength)
                        : ui.space == CHM_COMPRESSED ? m_handle->packed && fitsWithin(ui.start, ui.length, m_handle->packedLength)
                                                     : false;
    if (!inside)
        return fail(QStringLiteral("%1 cannot be read from the help file %2: the file is damaged.")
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
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (p[i] == u'#' || p[i] == u'?') {
            p.truncate(i);
            break;
        }
    }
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
