#pragma once
// Counts how often a file is put in place, made or renamed onto its name,
// from the counter's making on: a settings file that is written in one
// replacement counts one however many keys changed.

#include <QByteArray>
#include <QString>

namespace qvl::test {

class FileReplacements {
public:
    explicit FileReplacements(const QString &filePath);
    ~FileReplacements();
    FileReplacements(const FileReplacements &) = delete;
    FileReplacements &operator=(const FileReplacements &) = delete;

    // The replacements so far.
    int count();

private:
    int m_fd = -1;
    QByteArray m_name;
    int m_count = 0;
};

} // namespace qvl::test
