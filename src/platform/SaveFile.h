#pragma once
// Every save replaces its file through a temporary file beside it that is
// renamed over the old file only once the whole write succeeded; a failed
// write leaves the old file as it was. The temporary file is hidden and
// named after the file it replaces, ".<name>.qarvelt-XXXXXX" with six
// letters and digits in place of the X's. A save killed before its rename
// leaves it behind; the next save of the same file removes it. Nothing else
// is removed: only this program names a file so, whereas a user's own
// "<name>.backup" looks like any tool's temporary file.
//
// The file a save replaces is the one a link names, not the link; an
// existing file that may not be written is not replaced.

#include <QString>
#include <functional>

class QIODevice;

namespace qvl {

// Writes `target` through a temporary file: `write` fills the device and
// gives false with *error when it could not. False with *error when the file
// was not written; the old file then stays as it was.
bool saveFile(const QString &target, const std::function<bool(QIODevice &, QString *)> &write,
              QString *error = nullptr);

// The temporary file of a save, for a writer that must be given a path (a
// library that writes the file itself): created empty, with the mode of the
// file it replaces (else a new file's mode), after the temporaries that
// killed saves of the same file left are removed. replaceTarget puts it in
// place of the file; not put in place, it is removed when this object goes.
class SaveTemporary {
public:
    explicit SaveTemporary(const QString &target);
    ~SaveTemporary();
    SaveTemporary(const SaveTemporary &) = delete;
    SaveTemporary &operator=(const SaveTemporary &) = delete;

    // Empty when it could not be created (error() says why).
    QString path() const { return m_path; }
    // The file open for writing (-1 when there is none).
    int handle() const { return m_fd; }
    QString error() const { return m_error; }
    // Writes what the system still holds of the file to the disk, then
    // renames it over the target.
    bool replaceTarget(QString *error);

private:
    QString m_saved; // the file it replaces
    QString m_path, m_error;
    int m_fd = -1;
};

// Tests: runs `hook` in every save between its writing and its rename, with
// the absolute path of the file the save replaces, for the scope's life.
class ScopedSaveHook {
public:
    explicit ScopedSaveHook(std::function<void(const QString &file)> hook);
    ~ScopedSaveHook();
    ScopedSaveHook(const ScopedSaveHook &) = delete;
    ScopedSaveHook &operator=(const ScopedSaveHook &) = delete;
};

} // namespace qvl
