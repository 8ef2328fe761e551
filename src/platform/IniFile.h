#pragma once
// Ini files with the semantics of Windows profile files: sections and keys are
// found without regard to case, the key order of the file is kept, values are
// trimmed and lose one pair of surrounding quotes, a write replaces or adds
// one line and keeps the rest of the file byte for byte, and a missing or
// unreadable value gives the caller's default. Each write reaches the disk at
// once (atomically); a read sees changes another IniFile made to the file.

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "platform/TextFile.h"

namespace qvl {

class IniFile {
public:
    explicit IniFile(QString path);

    const QString &fileName() const { return m_path; }
    bool exists() const;

    QString readString(const QString &section, const QString &key, const QString &def = QString()) const;
    // Whole-text integer (decimal, or hexadecimal with "$" or "0x"); default otherwise.
    int readInteger(const QString &section, const QString &key, int def) const;
    // An integer other than 0 is true; anything that is not an integer gives the default.
    bool readBool(const QString &section, const QString &key, bool def) const;
    double readFloat(const QString &section, const QString &key, double def) const;

    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);

    QStringList readSections() const;
    // Key names of a section in file order (first section of that name only).
    QStringList readSection(const QString &section) const;
    QList<QPair<QString, QString>> readSectionValues(const QString &section) const;
    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;

    bool deleteKey(const QString &section, const QString &key);
    bool eraseSection(const QString &section);

    // From here on writes change the text held in memory only; commit()
    // then replaces the file once with all of them. A change another writer
    // makes to the file meanwhile drops what is held.
    void deferWrites();
    // Writes what the deferred writes changed in one replacement of the file
    // and ends the deferral. False (see lastError) when the file could not be
    // written: it stays as it was, and so does what a read gives; false too
    // when one of the deferred writes was refused (the others are written).
    bool commit();

    // Why the last write failed.
    QString lastError() const { return m_error; }

private:
    struct Entry {
        QString key;
        QString value;
        int line;
    };
    struct Section {
        QString name;
        int headerLine;
        int endLine; // one past the section's last line
        QList<Entry> entries;
    };

    void load() const;
    void parse() const;
    const Section *findSection(const QString &name) const;
    const Entry *findEntry(const QString &section, const QString &key) const;
    bool save();

    QString m_path;
    mutable bool m_loaded = false;
    mutable QDateTime m_stamp;
    mutable qint64 m_size = -1;
    mutable quint64 m_generation = 0;
    mutable QStringList m_lines;
    mutable QString m_eol = QStringLiteral("\r\n");
    mutable bool m_finalEol = true;
    mutable TextEncoding m_encoding = TextEncoding::Auto;
    mutable QList<Section> m_sections;
    QString m_error;
    bool m_deferred = false;
    bool m_pending = false;
    // The first write refused while writes were deferred.
    QString m_refused;
};

// Parses an integer as the ini reader does; false when the text is not one.
bool parseIniInteger(const QString &text, int *value);

} // namespace qvl
