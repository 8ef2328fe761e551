#include "platform/TextFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/Log.h"
#include "platform/SaveFile.h"

namespace qvl {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five unassigned bytes map to the C1
// control of the same value, as Windows' own conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decode1252(const QByteArray &bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

int encode1252Char(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

bool fitsWindows1252(const QString &text)
{
    for (QChar c : text)
        if (encode1252Char(c.unicode()) < 0)
            return false;
    return true;
}

namespace {

// decodeText() that tells instead of reporting: *oddByte is set when UTF-16
// text ends in an odd byte, which is left out.
QString decodeChecked(const QByteArray &bytes, TextEncoding *found, bool *oddByte)
{
    *oddByte = false;
    TextEncoding enc = TextEncoding::Windows1252;
    QString text;
    // Only the first mark is a mark: a U+FEFF after it is part of the text.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        enc = TextEncoding::Utf8Bom;
        QStringDecoder dec(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = dec.decode(QByteArrayView(bytes).sliced(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        enc = TextEncoding::Utf16Le;
        QByteArrayView body = QByteArrayView(bytes).sliced(2);
        if (body.size() % 2 != 0) {
            *oddByte = true;
            body.chop(1);
        }
        QStringDecoder dec(QStringDecoder::Utf16LE,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        text = dec.decode(body);
        // An unpaired surrogate is no character: it reads as U+FFFD, as a
        // bad UTF-8 sequence does, so that the text writes back as it reads.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
            else if (text.at(i).isSurrogate())
                text[i] = QChar::ReplacementCharacter;
        }
    } else {
        QStringDecoder dec(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        text = dec.decode(bytes);
        bool ascii = true;
        for (char ch : bytes)
            if (static_cast<unsigned char>(ch) >= 0x80) { ascii = false; break; }
        if (!dec.hasError()) {
            enc = ascii ? TextEncoding::Windows1252 : TextEncoding::Utf8;
        } else {
            text = decode1252(bytes);
        }
    }
    if (found)
        *found = enc;
    return text;
}

QString oddByteNote()
{
    return QStringLiteral("the UTF-16 text ends in an odd byte, which was left out.");
}

} // namespace

QString decodeText(const QByteArray &bytes, TextEncoding *found)
{
    bool oddByte = false;
    const QString text = decodeChecked(bytes, found, &oddByte);
    if (oddByte)
        logWarning(QStringLiteral("Text read: ") + oddByteNote());
    return text;
}

QByteArray encodeText(const QString &text, TextEncoding encoding)
{
    if (encoding == TextEncoding::Auto)
        encoding = fitsWindows1252(text) ? TextEncoding::Windows1252 : TextEncoding::Utf8Bom;
    switch (encoding) {
    case TextEncoding::Windows1252: {
        if (!fitsWindows1252(text))
            return encodeText(text, TextEncoding::Utf8Bom);
        QByteArray out;
        out.resize(text.size());
        bool ascii = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int b = encode1252Char(text[i].unicode());
            ascii = ascii && b < 0x80;
            out[i] = static_cast<char>(b);
        }
        // The reader takes bytes that are valid UTF-8, or that begin like a
        // byte-order mark, for that encoding ("Ã©" would come back as "é"):
        // such text goes out as UTF-8 with a mark so that it reads back as it is.
        if (!ascii) {
            bool oddByte = false;
            if (decodeChecked(out, nullptr, &oddByte) != text)
                return encodeText(text, TextEncoding::Utf8Bom);
        }
        return out;
    }
    case TextEncoding::Utf8:
        // Without a mark, a leading U+FEFF would be read as one.
        if (text.startsWith(QChar(0xFEFF)))
            return encodeText(text, TextEncoding::Utf8Bom);
        return text.toUtf8();
    case TextEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16Le: {
        QStringEncoder enc(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(enc.encode(text));
    }
    case TextEncoding::Auto:
        break;
    }
    return text.toUtf8();
}

TextReadResult readTextFile(const QString &path)
{
    TextReadResult r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = f.errorString();
        return r;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        r.error = f.errorString();
        return r;
    }
    bool oddByte = false;
    r.text = decodeChecked(bytes, &r.encoding, &oddByte);
    if (oddByte)
        logWarning(path + QStringLiteral(": ") + oddByteNote());
    r.ok = true;
    return r;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool readTextLines(const QString &path, QStringList *lines, QString *error)
{
    TextReadResult r = readTextFile(path);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    *lines = splitLines(r.text);
    return true;
}

bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error)
{
    return saveFile(
        path,
        [&bytes](QIODevice &device, QString *why) {
            if (device.write(bytes) == bytes.size())
                return true;
            *why = device.errorString();
            return false;
        },
        error);
}

bool writeTextFile(const QString &path, const QString &text, TextEncoding encoding, QString *error)
{
    return writeFileAtomic(path, encodeText(text, encoding), error);
}

bool writeTextLines(const QString &path, const QStringList &lines, TextEncoding encoding,
                    QString *error)
{
    QString text;
    for (const QString &l : lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    return writeTextFile(path, text, encoding, error);
}

} // namespace qvl
