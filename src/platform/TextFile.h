#pragma once
// Text files as the program's Windows users exchange them: "8-bit text in the
// system code page". Reading goes by byte-order mark (UTF-8, UTF-16LE), else
// strict UTF-8, else Windows-1252. Writing is byte for byte in Windows-1252
// unless a character needs more, or its Windows-1252 bytes would read back as
// other text (then UTF-8 with a byte-order mark), and goes
// through a temporary file that replaces the old one only when the whole
// write succeeded.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qvl {

enum class TextEncoding {
    Windows1252,
    Utf8,     // no byte-order mark
    Utf8Bom,
    Utf16Le,  // with byte-order mark
    Auto,     // for writing: Windows-1252 when every character fits, else UTF-8 with BOM
};

struct TextReadResult {
    bool ok = false;
    QString error;               // why the file could not be read
    QString text;
    TextEncoding encoding = TextEncoding::Windows1252;
};

// Decodes bytes by the rules above.
QString decodeText(const QByteArray &bytes, TextEncoding *found = nullptr);
// Encodes text; Auto picks Windows-1252 or UTF-8 with BOM.
QByteArray encodeText(const QString &text, TextEncoding encoding);
bool fitsWindows1252(const QString &text);

TextReadResult readTextFile(const QString &path);

// Splits text into lines at CR LF, LF or CR. A final line break does not add
// an empty line.
QStringList splitLines(const QString &text);
// Reads a text file as lines; on failure returns false and leaves *error set.
bool readTextLines(const QString &path, QStringList *lines, QString *error = nullptr);

// Writes bytes atomically (saveFile, platform/SaveFile.h). Returns false
// with *error set when the file could not be written; the old file then
// stays as it was.
bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error = nullptr);
bool writeTextFile(const QString &path, const QString &text,
                   TextEncoding encoding = TextEncoding::Auto, QString *error = nullptr);
// Joins lines with CR LF, each line terminated, and writes them.
bool writeTextLines(const QString &path, const QStringList &lines,
                    TextEncoding encoding = TextEncoding::Auto, QString *error = nullptr);

} // namespace qvl
