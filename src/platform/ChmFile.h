#pragma once
// Compiled HTML help files (".chm"), read with chmlib: the program's own help
// and the parameter help of each drive type.
//
// A help file is outside input. Every path inside it is resolved within the
// file only: paths are kept as absolute paths of the file ("/html/a.htm"),
// found without regard to case (as the Windows viewer does), and a path that
// climbs above the file's root is refused. Nothing here reads any other file.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace qvl {

// One entry of the contents (the .hhc site map): its name and its page, a path
// of the file ("/html/a.htm", with "#anchor" when the map gives one; empty for
// a heading without a page).
struct ChmTopic {
    QString name;
    QString local;
    QList<ChmTopic> children;
};

class ChmFile {
public:
    ChmFile();
    ~ChmFile();
    ChmFile(const ChmFile &) = delete;
    ChmFile &operator=(const ChmFile &) = delete;

    // Opens the file; false with *error set when it is missing, not a compiled
    // help file, damaged, or an older WinHelp file (".hlp"), which this system
    // cannot show. A file already open is closed first.
    bool open(const QString &path, QString *error = nullptr);
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }

    // Every entry of the file, as absolute paths, folders with a trailing "/",
    // the internal ones ("#SYSTEM", "::DataSpace/...") included, in file order.
    QStringList entries() const;
    // The entry's path as the file spells it, found without regard to case;
    // empty when the file has no such file entry. `path` is made absolute and
    // clean first (normalizePath).
    QString findEntry(const QString &path) const;
    // The bytes of a file entry; false with *error when the entry is missing,
    // too large or cannot be read (a damaged file).
    bool read(const QString &path, QByteArray *bytes, QString *error = nullptr) const;
    // A page's text, decoded as the program decodes text files (byte-order
    // mark, strict UTF-8, else Windows-1252); empty on failure.
    QString readText(const QString &path, QString *error = nullptr) const;

    // The title the file's project gave, or empty.
    QString title() const { return m_title; }
    // The page the help opens at: the project's default topic when the file
    // has it, else the first page of the contents, else the first HTML page.
    // Empty when the file has no page at all.
    QString defaultPage() const { return m_defaultPage; }
    // The contents tree (empty when the file has no site map).
    const QList<ChmTopic> &contents() const { return m_contents; }

    // `path` resolved against the folder of the file path `base` (both within
    // the file): "\" counts as "/", "." and ".." are applied, a query or
    // fragment is dropped. The result is absolute ("/a/b.htm"); empty when the
    // path climbs above the root or is empty.
    static QString normalizePath(const QString &path, const QString &base = QString());

private:
    void readSystemRecords();
    void readContents();

    struct Handle;
    std::unique_ptr<Handle> m_handle;
    QString m_path;
    QStringList m_entries;
    QString m_title;
    QString m_contentsFile;
    QString m_defaultPage;
    QList<ChmTopic> m_contents;
};

// Parses the contents site map (the HTML of a ".hhc" file): nested <UL>
// lists whose <LI> items hold an <OBJECT type="text/sitemap"> with <param>
// "Name" and "Local". A tolerant tag reader: case, missing end tags, comments,
// unquoted attributes and entities are taken as browsers take them. "Local"
// stays as the map gives it (relative to the map's folder).
QList<ChmTopic> parseSitemap(const QString &html);

// A parameter's topic in its drive type's help file. With the type's "Help"
// property at "1" (`typePage`) the type has one page, "html/" + the type form
// cut before its first "(" + ".html", and the parameter's title names the
// anchor; else each parameter has its own page, "html/" + the title in lower
// case + ".htm" (a "/" in the title is a folder of the file, as on Windows).
struct HelpTopic {
    QString page;
    QString anchor;
};
HelpTopic parameterHelpTopic(const QString &typeForm, const QString &title, bool typePage);

} // namespace qvl
