/*
 * Installs and deletes drive type folders in the data root from tar archives that an XML manifest
 * lists. FindInstalledProduct picks the manifest, LoadProductFeatures turns it into a feature
 * list, and applyTypeChanges takes indexes into such a list and runs addTypePackage or
 * removeTypeFolder for each change on a worker thread. Both work through hidden scratch folders
 * inside the data root and rename, so that a type folder appears or disappears in one step.
 * Archive entries are checked one by one as they are unpacked, and deletion goes through directory
 * descriptors without following links. Failures travel back as texts in PackageResult, which
 * applyTypeChanges logs and shows.
 */
#include "files/TypePackages.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/Language.h"
#include "model/TypeData.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "state/AppState.h"

namespace qvl {

namespace {

const QString kSection = QStringLiteral("TypeMaintenance");

// Takes the error number as an argument instead of reading errno, so that a caller can save it
// before close or a clean-up overwrites it.
QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

// lstat: what is at the path itself, a link not followed.
bool lstatPath(const QString &path, struct stat &st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// True for a link whose target is missing as well, where a test that follows links would say that
// the name is free.
bool existsNoFollow(const QString &path)
{
    struct stat st;
    return lstatPath(path, st);
}

// Deletes `name` inside the open folder `dirfd`, contents first, calling itself for each entry.
// Names are resolved against the descriptor of their own folder, not by a full path, so a rename
// further up does not redirect the deletion. True means that the name is gone; on false `error`,
// if given, holds a failing name and the system's reason.
bool removeAt(int dirfd, const QByteArray &name, QString *error)
{
    struct stat st;
    if (::fstatat(dirfd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name that does not exist counts as deleted, so removing something twice or something
        // never made succeeds.
        if (errno == ENOENT)
            return true;
        if (error)
            *error = QString::fromLocal8Bit(name) + QStringLiteral(": ") + errnoText(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        // O_NOFOLLOW repeats the link test at the moment of opening: if the folder was exchanged
        // for a link after fstatat, the open fails and the link's target is not entered.
        const int fd = ::openat(dirfd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (error)
                *error = QString::fromLocal8Bit(name) + QStringLiteral(": ") + errnoText(errno);
            return false;
        }
        // From here the stream owns `fd`, and closedir closes it. Only when fdopendir fails must
        // the descriptor be closed by hand.
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            // Saved first, because close may set errno itself.
            const int e = errno;
            ::close(fd);
            if (error)
                *error = QString::fromLocal8Bit(name) + QStringLiteral(": ") + errnoText(e);
            return false;
        }
        // The names are collected before the first one is deleted, as readdir gives no firm
        // promise about entries that change during the reading. The folder stays open during the
        // recursion, so one descriptor per level is in use.
        QList<QByteArray> names;
        while (const dirent *d = ::readdir(dir)) {
            const QByteArray n(d->d_name);
            if (n != "." && n != "..")
                names.append(n);
        }
        bool ok = true;
        // The call stands before `&& ok`, so the remaining entries are still tried after one has
        // failed. With several failures `error` ends up with the last one.
        for (const QByteArray &n : names)
            ok = removeAt(::dirfd(dir), n, error) && ok;
        ::closedir(dir);
        // The folder still has entries, so removing it would fail too and replace the useful
        // message with "not empty".
        if (!ok)
            return false;
        if (::unlinkat(dirfd, name.constData(), AT_REMOVEDIR) != 0) {
            if (error)
                *error = QString::fromLocal8Bit(name) + QStringLiteral(": ") + errnoText(errno);
            return false;
        }
        return true;
    }
    // Without AT_REMOVEDIR this removes the name itself: for a symbolic link the link goes and its
    // target stays.
    if (::unlinkat(dirfd, name.constData(), 0) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(name) + QStringLiteral(": ") + errnoText(errno);
        return false;
    }
    return true;
}

// A path of an archive entry or link, relative to the archive's top: the
// components without "." and empty ones. False for an absolute path, a ".."
// component or an empty path.
bool cleanArchivePath(const QByteArray &raw, QList<QByteArray> &parts)
{
    // For example "./T//a" gives {"T", "a"}. After a false result `parts` may hold the components
    // read so far and must not be used.
    parts.clear();
    // A backslash is refused as well, although it is an ordinary character in a file name here.
    if (raw.isEmpty() || raw.startsWith('/') || raw.contains('\0') || raw.contains('\\'))
        return false;
    for (const QByteArray &p : raw.split('/')) {
        if (p.isEmpty() || p == ".")
            continue;
        // Refused wherever it stands, even in "T/a/../b", which would stay inside. The joined
        // parts are therefore one unambiguous spelling, and LinkChains can compare paths as plain
        // bytes.
        if (p == "..")
            return false;
        parts.append(p);
    }
    // A path such as "./" leaves no component and is refused like an empty one.
    return !parts.isEmpty();
}

// The symbolic links of an archive as it is unpacked. A link may point at a
// file or folder only, never at or through another link: links that each
// stay inside the type folder can lead out together (d -> e/f -> .., then
// g -> d/..), whatever order they come in.
class LinkChains {
public:
    // Every path a link's target passes on its way, from the link's folder
    // (`parts` without its last name): false when it leaves the top folder.
    static bool walk(const QList<QByteArray> &parts, const QByteArray &target, QList<QByteArray> *passed)
    {
        // A relative link target counts from the folder that holds the link: for a link at T/a/l
        // the walk starts at {T, a}.
        QList<QByteArray> at = parts.mid(0, parts.size() - 1);
        for (const QByteArray &p : target.split('/')) {
            if (p.isEmpty() || p == ".")
                continue;
            if (p == "..")
                at.removeLast();
            else
                at.append(p);
            // Tested after each step, not just at the end. For a link at T/l the target "../T/x"
            // empties the list at its first step and is refused, although it would come back to T.
            if (at.isEmpty())
                return false;
            // Intermediate stops count too, since each may turn out to be a link. From T/a/l the
            // target "../b" passes "T" and then "T/b".
            passed->append(at.join('/'));
        }
        // Covers a target without a real step: "." at T/l passes just "T". Otherwise it repeats
        // the last entry, which does no harm because the paths are only looked up and put in a
        // set.
        passed->append(at.join('/'));
        return true;
    }

    // A link at `parts` whose target passes `passed`: false when it points
    // at or through a link, or when an earlier link points through it.
    bool addLink(const QList<QByteArray> &parts, const QList<QByteArray> &passed)
    {
        // The test works in both directions, so the order of the entries does not matter. If T/d
        // -> e/f came first, "T/e/f" is in m_passed and a later link at T/e/f is refused; if T/e/f
        // came first, the loop below refuses T/d. A link whose target passes itself is refused
        // too.
        const QByteArray self = parts.join('/');
        if (m_passed.contains(self) || passed.contains(self))
            return false;
        for (const QByteArray &p : passed)
            if (m_links.contains(p))
                return false;
        // Recorded only after all tests have passed, so a refused link leaves both sets unchanged.
        m_links.insert(self);
        for (const QByteArray &p : passed)
            m_passed.insert(p);
        return true;
    }

    // A hard link's target (`parts`): false when it or a folder above it
    // is a link.
    bool plainPath(const QList<QByteArray> &parts) const
    {
        // Checks each prefix from the top down: for T/a/b these are "T", "T/a" and "T/a/b". Only
        // links added so far are known.
        for (qsizetype n = 1; n <= parts.size(); ++n)
            if (m_links.contains(parts.mid(0, n).join('/')))
                return false;
        return true;
    }

private:
    // Paths of the links accepted so far, in the cleaned spelling joined with "/".
    QSet<QByteArray> m_links;
    // Paths that the targets of those links pass or end at. No later link may take one of these
    // places.
    QSet<QByteArray> m_passed;
};

// What unpackArchive hands back. `top` is filled from the first accepted path even when a later
// entry fails, so look at `ok` before using it.
struct Unpacked {
    bool ok = false;
    QString error;
    QString top; // the archive's one top folder
};

// Unpacks `archivePath` into `into` (an empty folder whose path holds no
// symbolic link), checking every entry first.
Unpacked unpackArchive(const QString &archivePath, const QString &into)
{
    // Reads with one libarchive handle and writes to disk with another. Each entry's path, type
    // and link target are checked, then its path is rewritten to lie below `into`, then it is
    // written. The first failure ends the loop; what was unpacked until then stays in `into`, and
    // the caller has to delete it.
    Unpacked r;
    struct archive *in = archive_read_new();
    // Any compression that libarchive can read is accepted, but the container must be tar.
    archive_read_support_filter_all(in);
    archive_read_support_format_tar(in);
    struct archive *out = archive_write_disk_new();
    // SECURE_SYMLINKS refuses to write through a link anywhere in the path. Since the paths are
    // made absolute below, that includes the folders above `into`, which is why its path may hold
    // no link. With NO_OVERWRITE a second entry at a path does not replace the file of the first.
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                            ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
    const QByteArray base = QFile::encodeName(into);
    QByteArray top;
    LinkChains chains;

    // Only records the failure; the place that calls it must still leave its loop.
    auto fail = [&](const QString &why) {
        r.ok = false;
        r.error = why;
    };

    if (archive_read_open_filename(in, QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK) {
        fail(QStringLiteral("the package %1 cannot be read: %2")
                 .arg(toInternalPath(archivePath), QString::fromLocal8Bit(archive_error_string(in))));
    } else {
        r.ok = true;
        struct archive_entry *entry = nullptr;
        for (;;) {
            const int rc = archive_read_next_header(in, &entry);
            if (rc == ARCHIVE_EOF)
                break;
            // libarchive's codes fall with severity: OK is 0, WARN -20, FAILED -25, FATAL -30. A
            // warning, such as an attribute that could not be converted, lets the entry through;
            // anything lower ends the unpacking.
            if (rc < ARCHIVE_WARN) {
                fail(QStringLiteral("the package %1 is damaged: %2")
                         .arg(toInternalPath(archivePath), QString::fromLocal8Bit(archive_error_string(in))));
                break;
            }
            // The name can be null when it cannot be converted to the local character set. It then
            // becomes empty, and cleanArchivePath refuses it.
            const QByteArray raw(archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "");
            const QString shown = QString::fromLocal8Bit(raw);
            QList<QByteArray> parts;
            if (!cleanArchivePath(raw, parts)) {
                fail(QStringLiteral("the package entry \"%1\" leads out of the data folder").arg(shown));
                break;
            }
            // The first entry fixes the top folder, and later ones must begin with the same
            // component, compared byte by byte. A leading dot is refused, so a type folder cannot
            // look like one of the scratch folders made here.
            if (top.isEmpty()) {
                top = parts.first();
                if (!isPlainFileName(QString::fromLocal8Bit(top)) || top.startsWith('.')) {
                    fail(QStringLiteral("the package entry \"%1\" is no type folder").arg(shown));
                    break;
                }
            } else if (parts.first() != top) {
                fail(QStringLiteral("the package holds more than one folder (\"%1\" besides \"%2\")")
                         .arg(shown, QString::fromLocal8Bit(top)));
                break;
            }
            const mode_t type = archive_entry_filetype(entry);
            const char *hard = archive_entry_hardlink(entry);
            // Tested before the file type, because a hard link is marked by its target and not by
            // a type of its own. The target is a path from the archive's top, unlike a symbolic
            // link's, which counts from the link's folder.
            if (hard) {
                QList<QByteArray> target;
                if (!cleanArchivePath(QByteArray(hard), target) || target.first() != top) {
                    fail(QStringLiteral("the package entry \"%1\" is a hard link leading out of the type folder")
                             .arg(shown));
                    break;
                }
                // A hard link to a symbolic link would be a second name of that link, one that
                // LinkChains has not recorded.
                if (!chains.plainPath(target)) {
                    fail(QStringLiteral("the package entry \"%1\" is a hard link that points at a link").arg(shown));
                    break;
                }
                // The target needs the same prefix as the entry paths; left relative, it would be
                // looked up from the process's current folder.
                archive_entry_set_hardlink(entry, (base + '/' + target.join('/')).constData());
            } else if (type == AE_IFLNK) {
                const QByteArray link(archive_entry_symlink(entry) ? archive_entry_symlink(entry) : "");
                // Resolved from the link's own folder, it must stay inside the type folder.
                QList<QByteArray> passed;
                // Example: an entry T/a/l with the target "../../x" walks from {T, a} to {T} and
                // then to nothing, and is refused. An absolute or empty target never reaches the
                // walk.
                if (link.isEmpty() || link.startsWith('/') || !LinkChains::walk(parts, link, &passed)) {
                    fail(QStringLiteral("the package entry \"%1\" is a link leading out of the type folder ("
                                        "\"%2\")")
                             .arg(shown, QString::fromLocal8Bit(link)));
                    break;
                }
                if (!chains.addLink(parts, passed)) {
                    fail(QStringLiteral("the package entry \"%1\" is a link that points at a link (\"%2\")")
                             .arg(shown, QString::fromLocal8Bit(link)));
                    break;
                }
            } else if (type != AE_IFREG && type != AE_IFDIR) {
                fail(QStringLiteral("the package entry \"%1\" is neither a file nor a folder").arg(shown));
                break;
            }
            // Built from the cleaned parts, so the path on disk has the same spelling as the keys
            // in LinkChains: "./T//a" becomes `into` plus "/T/a".
            archive_entry_set_pathname(entry, (base + '/' + parts.join('/')).constData());
            // Files and folders the user can read and write, whatever the archive says.
            if (type == AE_IFDIR)
                archive_entry_set_perm(entry, 0755);
            else if (type == AE_IFREG)
                archive_entry_set_perm(entry, 0644);
            if (archive_write_header(out, entry) < ARCHIVE_WARN) {
                fail(QStringLiteral("the package entry \"%1\" cannot be written: %2")
                         .arg(shown, QString::fromLocal8Bit(archive_error_string(out))));
                break;
            }
            // Some tar variants give a hard link a size and data too. That data belongs to the
            // target, which has been written already, and the next header read passes over it.
            if (archive_entry_size(entry) > 0 && !hard) {
                const void *buf = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                int d;
                // Blocks come with their offset, so gaps in a sparse file stay gaps. The loop ends
                // on EOF when the data is complete.
                while ((d = archive_read_data_block(in, &buf, &size, &offset)) == ARCHIVE_OK) {
                    if (archive_write_data_block(out, buf, size, offset) < ARCHIVE_WARN) {
                        d = ARCHIVE_FATAL;
                        fail(QStringLiteral("the package entry \"%1\" cannot be written: %2")
                                 .arg(shown, QString::fromLocal8Bit(archive_error_string(out))));
                        break;
                    }
                }
                // The break above left the data loop only; this one leaves the entry loop and
                // keeps the write error from being replaced by the "damaged" text.
                if (!r.ok)
                    break;
                // Stricter than for headers: a mere warning in the data also counts as damage,
                // since the content might be incomplete.
                if (d != ARCHIVE_EOF) {
                    fail(QStringLiteral("the package %1 is damaged: %2")
                             .arg(toInternalPath(archivePath), QString::fromLocal8Bit(archive_error_string(in))));
                    break;
                }
            }
            if (archive_write_finish_entry(out) < ARCHIVE_WARN) {
                fail(QStringLiteral("the package entry \"%1\" cannot be written: %2")
                         .arg(shown, QString::fromLocal8Bit(archive_error_string(out))));
                break;
            }
        }
        if (r.ok && top.isEmpty())
            fail(QStringLiteral("the package %1 is empty").arg(toInternalPath(archivePath)));
    }
    // Closing does the work left to the end, such as setting folder times after their files are
    // written, so its failure counts. An earlier error is kept, being closer to the cause.
    if (archive_write_close(out) != ARCHIVE_OK && r.ok)
        fail(QStringLiteral("the type folder cannot be completed: %1")
                 .arg(QString::fromLocal8Bit(archive_error_string(out))));
    // Both handles are freed on success and failure alike, and only after the error texts, which
    // belong to them, have been copied.
    archive_write_free(out);
    archive_read_free(in);
    r.top = QString::fromLocal8Bit(top);
    return r;
}

// A fresh hidden folder name in the data root.
QString scratchName(const char *what)
{
    // For example ".qvl-add-" and twelve hexadecimal digits. The random part keeps runs apart, and
    // the dot hides the folder from ordinary listings.
    return QStringLiteral(".qvl-%1-%2")
        .arg(QLatin1String(what), QUuid::createUuid().toString(QUuid::Id128).left(12));
}

} // namespace

// Empty while AppDir is not set; FindInstalledProduct then finds nothing instead of searching the
// current folder.
QString packageFolder()
{
    return App.AppDir.isEmpty() ? QString() : joinPath(App.AppDir, QStringLiteral("packages"));
}

// Manifests that cannot be opened or parsed are passed over in silence, so one bad file does not
// hide a good one. The title must match exactly, case included, and the first match in name order
// wins.
QString FindInstalledProduct(const QString &productTitle)
{
    const QString dir = packageFolder();
    if (dir.isEmpty())
        return QString();
    const QStringList manifests = QDir(dir).entryList({QStringLiteral("*.xml"), QStringLiteral("*.XML")},
                                                      QDir::Files, QDir::Name);
    for (const QString &name : manifests) {
        QFile f(joinPath(dir, name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QDomDocument doc;
        if (!doc.setContent(f.readAll()))
            continue;
        const QDomElement root = doc.documentElement();
        if (root.tagName() == QLatin1String("Product") && root.attribute(QStringLiteral("Name")) == productTitle)
            return f.fileName();
    }
    return QString();
}

int LoadProductFeatures(const QString &manifestPath, QList<FeatureInf> &features, QString *error)
{
    // Cleared before the first test, so that after a failure the caller has an empty list and not
    // the features of an earlier manifest.
    features.clear();
    auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        return -1;
    };
    // An empty path is what FindInstalledProduct gives when no manifest matches; the two calls can
    // be chained without a test between them.
    if (manifestPath.isEmpty())
        return failed(QStringLiteral("no package manifest of the program is installed"));
    QFile f(manifestPath);
    if (!f.open(QIODevice::ReadOnly))
        return failed(toInternalPath(manifestPath) + QStringLiteral(": ") + f.errorString());
    QDomDocument doc;
    QString msg;
    int line = 0;
    int column = 0;
    if (!doc.setContent(f.readAll(), &msg, &line, &column))
        return failed(QStringLiteral("%1: %2 (line %3, column %4)")
                          .arg(toInternalPath(manifestPath), msg)
                          .arg(line)
                          .arg(column));
    // Visits the direct children of the root only. The tree is expressed by the Parent attributes,
    // not by nesting, so a Feature inside another would not be seen.
    for (QDomElement e = doc.documentElement().firstChildElement(QStringLiteral("Feature")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("Feature"))) {
        FeatureInf fi;
        fi.Feature = e.attribute(QStringLiteral("Id"));
        fi.Parent = e.attribute(QStringLiteral("Parent"));
        fi.Title = e.attribute(QStringLiteral("Title"));
        fi.Package = e.attribute(QStringLiteral("Package"));
        if (fi.Feature == QLatin1String("AppFile"))
            continue;
        // An empty Parent is valid and marks a top-level group. A bad feature is left out with a
        // warning while the others are still loaded, and the result stays 0.
        if (!isValidFeatureId(fi.Feature) || (!fi.Parent.isEmpty() && !isValidFeatureId(fi.Parent))) {
            logWarning(QStringLiteral("%1, line %2: the feature \"%3\" is skipped: its identifier may hold "
                                      "letters, digits and \"_()-.\" only.")
                           .arg(toInternalPath(manifestPath))
                           .arg(e.lineNumber())
                           .arg(fi.Feature));
            continue;
        }
        features.append(fi);
    }
    // Sorted before the list is handed out. Indexes into it, as TypeChange holds them, are valid
    // only for this order.
    sortFeaturesByTitle(features);
    return 0;
}

bool removeTreeNoFollow(const QString &path, QString *error)
{
    // Removes a trailing slash and "." or ".." parts, so that the split below gives a real name:
    // "/a/b/" becomes the parent "/a" and the name "b".
    const QString clean = QDir::cleanPath(path);
    const QString parent = folderOf(clean);
    const QString name = nameOf(clean);
    // A path without a parent or without a plain last name, such as "/", is refused before
    // anything is opened.
    if (parent.isEmpty() || !isPlainFileName(name)) {
        if (error)
            *error = QStringLiteral("%1 is no folder that may be deleted").arg(clean);
        return false;
    }
    // Links in the parent's own path are followed here; the rule against following holds from
    // `name` downwards. A missing name succeeds, and a plain file is deleted too, as removeAt
    // does.
    const int fd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = parent + QStringLiteral(": ") + errnoText(errno);
        return false;
    }
    const bool ok = removeAt(fd, QFile::encodeName(name), error);
    ::close(fd);
    return ok;
}

PackageResult addTypePackage(const QString &packagesDir, const QString &dataRoot, const FeatureInf &feature)
{
    PackageResult r;
    // All tests that need no disk access come first. Nothing has been created yet, so these
    // returns need no clean-up.
    if (!isValidFeatureId(feature.Feature)) {
        r.error = QStringLiteral("the feature identifier \"%1\" may hold letters, digits and \"_()-.\" only")
                      .arg(feature.Feature);
        return r;
    }
    // Kept for later: the unpacked folder, and a folder already in its place, must both name this
    // type in type.xml.
    const QString typeName = featureTypeName(feature.Feature);
    if (typeName.isEmpty()) {
        r.error = QStringLiteral("the feature identifier \"%1\" names no drive type").arg(feature.Feature);
        return r;
    }
    if (feature.Package.isEmpty()) {
        r.error = QStringLiteral("the manifest names no package for it");
        return r;
    }
    // An empty result means that the path leaves `packagesDir`. An absolute path is refused in
    // addition, even if it would point inside.
    const QString archive = confinedPath(packagesDir, feature.Package);
    if (archive.isEmpty() || QFileInfo(toInternalPath(feature.Package)).isAbsolute()) {
        r.error = QStringLiteral("the package path \"%1\" leads out of the package folder").arg(feature.Package);
        return r;
    }
    if (!QFileInfo(archive).isFile()) {
        r.error = QStringLiteral("the package %1 is missing").arg(toInternalPath(archive));
        return r;
    }
    // The canonical path has its links resolved, as unpackArchive needs for its target, and it is
    // empty when the folder does not exist.
    const QString root = QFileInfo(dataRoot).canonicalFilePath();
    if (dataRoot.isEmpty() || root.isEmpty()) {
        // A missing data folder is created and the function starts again. The second pass finds a
        // canonical path, which was just tested here, so it goes on below. An empty `dataRoot` is
        // refused before mkpath can run.
        if (dataRoot.isEmpty() || !QDir().mkpath(dataRoot) || QFileInfo(dataRoot).canonicalFilePath().isEmpty()) {
            r.error = QStringLiteral("the data folder %1 cannot be made").arg(toInternalPath(dataRoot));
            return r;
        }
        return addTypePackage(packagesDir, dataRoot, feature);
    }

    // Placed inside the data root so that the later renames stay on one file system; rename cannot
    // move a folder to another one.
    const QString scratch = joinPath(root, scratchName("add"));
    // mkdir fails when the name exists, so success proves a new, empty folder. Mode 0700 keeps
    // other users out while it is being filled.
    if (::mkdir(QFile::encodeName(scratch).constData(), 0700) != 0) {
        r.error = QStringLiteral("the folder %1 cannot be made: %2").arg(scratch, errnoText(errno));
        return r;
    }
    // From here on each return must run this first. Its own error is dropped, so that the user
    // sees why the adding failed and not a follow-up problem.
    auto cleanUp = [&] {
        QString ignored;
        removeTreeNoFollow(scratch, &ignored);
    };

    const Unpacked unpacked = unpackArchive(archive, scratch);
    if (!unpacked.ok) {
        cleanUp();
        r.error = unpacked.error;
        return r;
    }
    const QString made = joinPath(scratch, unpacked.top);
    struct stat st;
    // A top entry that is a file or a link unpacks without an error, so it is only here that a
    // real folder is demanded. lstat keeps a link from passing as the folder it points at.
    if (!lstatPath(made, st) || !S_ISDIR(st.st_mode)) {
        cleanUp();
        r.error = QStringLiteral("the package holds no type folder, only \"%1\"").arg(unpacked.top);
        return r;
    }
    const QString held = typeXmlTypeName(made);
    // The name in type.xml must equal the feature's type, and Info.ini must be there in any letter
    // case. This happens while the folder is still in scratch, before the data root's visible
    // content changes.
    if (held != typeName || !QFileInfo(findPathNoCase(joinPath(made, QStringLiteral("Info.ini")))).isFile()) {
        cleanUp();
        // If the names agree, the missing Info.ini led here; an empty name means that type.xml
        // gave none. Both get the "lacks" text, and any other name is reported as the wrong type.
        r.error = held.isEmpty() || held == typeName
                      ? QStringLiteral("the package's folder %1 lacks type.xml or Info.ini").arg(unpacked.top)
                      : QStringLiteral("the package holds the type %1, not %2").arg(held, typeName);
        return r;
    }

    // The folder name may be in use already, spelt in any case.
    QString target = joinPath(root, unpacked.top);
    const QString existing = findPathNoCase(target);
    QString old;
    // Does not follow links, so a dangling link at the name also counts as taken and is refused
    // below.
    if (existsNoFollow(existing)) {
        if (!lstatPath(existing, st) || !S_ISDIR(st.st_mode)) {
            cleanUp();
            r.error = QStringLiteral("%1 exists and is no type folder; it is left as it is")
                          .arg(toInternalPath(existing));
            return r;
        }
        // A folder is replaced only when its type.xml names the very type being added. One that
        // names no type, or another, stays where it is.
        const QString other = typeXmlTypeName(existing);
        if (other != typeName) {
            cleanUp();
            r.error = other.isEmpty()
                          ? QStringLiteral("the folder %1 exists and holds no type; it is left as it is")
                                .arg(toInternalPath(existing))
                          : QStringLiteral("the folder %1 holds the type %2; it is left as it is")
                                .arg(toInternalPath(existing), other);
            return r;
        }
        // An incomplete copy of the same type: replaced.
        old = joinPath(scratch, scratchName("old"));
        // The old copy moves into the scratch folder, so the clean-up at the end deletes it with
        // the rest. Its name begins with a dot and cannot clash with the unpacked top folder
        // beside it.
        if (::rename(QFile::encodeName(existing).constData(), QFile::encodeName(old).constData()) != 0) {
            const int e = errno;
            cleanUp();
            r.error = QStringLiteral("the folder %1 cannot be replaced: %2").arg(toInternalPath(existing), errnoText(e));
            return r;
        }
        // Keeps the spelling already on disk: a package folder KX120_V101 that replaces kx120_v101
        // is stored as kx120_v101, so no second folder differing in case appears.
        target = existing;
    }
    // The step that makes the type visible. It is a rename of a checked folder, so nobody sees a
    // half-unpacked type.
    if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(target).constData()) != 0) {
        const int e = errno;
        // The old copy has to go back before the clean-up, which would otherwise delete it along
        // with the scratch folder.
        if (!old.isEmpty())
            ::rename(QFile::encodeName(old).constData(), QFile::encodeName(existing).constData());
        cleanUp();
        r.error = QStringLiteral("the folder %1 cannot be made: %2").arg(toInternalPath(target), errnoText(e));
        return r;
    }
    // On success this removes the emptied scratch folder and, if there was one, the replaced copy.
    // `folder` then reports the name really used on disk.
    cleanUp();
    r.ok = true;
    r.folder = nameOf(target);
    return r;
}

PackageResult removeTypeFolder(const QString &dataRoot, const FeatureInf &feature)
{
    PackageResult r;
    // Set before the tests, so a failed result also says which folder was meant.
    r.folder = feature.Folder;
    if (!isValidFeatureId(feature.Feature)) {
        r.error = QStringLiteral("the feature identifier \"%1\" may hold letters, digits and \"_()-.\" only")
                      .arg(feature.Feature);
        return r;
    }
    // The name must be a direct child of the data root. Hidden names are refused as well, which
    // includes the scratch folders made here.
    if (!isPlainFileName(feature.Folder) || feature.Folder.startsWith(u'.')) {
        r.error = QStringLiteral("\"%1\" is no folder of the data folder").arg(feature.Folder);
        return r;
    }
    const QString root = QFileInfo(dataRoot).canonicalFilePath();
    // Unlike adding, removing does not create a missing data folder: there would be nothing in it
    // to remove.
    if (dataRoot.isEmpty() || root.isEmpty()) {
        r.error = QStringLiteral("the data folder %1 is missing").arg(toInternalPath(dataRoot));
        return r;
    }
    const QString path = joinPath(root, feature.Folder);
    struct stat st;
    if (!lstatPath(path, st)) {
        r.error = QStringLiteral("the folder %1 is missing").arg(path);
        return r;
    }
    // lstat reports a link as a link, so it would fail the folder test below too; the separate
    // test gives it a message of its own.
    if (S_ISLNK(st.st_mode)) {
        r.error = QStringLiteral("%1 is a symbolic link; it is left as it is").arg(path);
        return r;
    }
    if (!S_ISDIR(st.st_mode)) {
        r.error = QStringLiteral("%1 is no folder").arg(path);
        return r;
    }
    // Out of sight first, so that a failure halfway leaves no partial type.
    const QString gone = joinPath(root, scratchName("remove"));
    // If even this rename fails, the type is still complete under its own name.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(gone).constData()) != 0) {
        r.error = QStringLiteral("the folder %1 cannot be removed: %2").arg(path, errnoText(errno));
        return r;
    }
    QString why;
    // After a failure here the type's own name is gone already, and what could not be deleted
    // remains under the hidden name. The message still shows the original path, which is the one
    // the user knows.
    if (!removeTreeNoFollow(gone, &why)) {
        r.error = QStringLiteral("the folder %1 cannot be removed completely: %2").arg(path, why);
        return r;
    }
    r.ok = true;
    return r;
}

void runWhileEventsRun(const std::function<void()> &work)
{
    // Without an application object there are no events to run, so the work is done directly in
    // the calling thread.
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    // The call returns only after `work` has ended, so `work` may capture the caller's local
    // variables by reference. It runs outside the calling thread and must not touch windows.
    // Events handled meanwhile can start other actions of the program.
    QThread *thread = QThread::create(work);
    QEventLoop loop;
    // Queued, so that the quit waits in the event queue. If the thread finishes before exec
    // starts, a direct quit would come too early and have no effect, and the loop would never end.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    // `finished` is sent shortly before the thread has really stopped, and deleting a running
    // QThread aborts the program.
    thread->wait();
    delete thread;
}

int applyTypeChanges(const QList<TypeChange> &changes, const QList<FeatureInf> &features,
                     const QString &packagesDir, const QString &dataRoot)
{
    int failures = 0;
    const QString caption = LangText(kSection, QStringLiteral("Form"), QStringLiteral("Add/Remove type"));
    for (const TypeChange &c : changes) {
        // An index outside the list is skipped without a message and does not count as a failure.
        if (c.feature < 0 || c.feature >= features.size())
            continue;
        // A copy, so that the worker does not depend on the caller's list while events run.
        const FeatureInf feature = features[c.feature];
        PackageResult result;
        // The worker writes `result` through the reference. Reading it afterwards needs no lock,
        // because runWhileEventsRun waits for the thread to end.
        runWhileEventsRun([&] {
            result = c.kind == TypeChange::Add ? addTypePackage(packagesDir, dataRoot, feature)
                                               : removeTypeFolder(dataRoot, feature);
        });
        if (result.ok) {
            logInfo(QStringLiteral("Type %1 %2 (folder %3).")
                        .arg(feature.Title, c.kind == TypeChange::Add ? QStringLiteral("added")
                                                                        : QStringLiteral("removed"),
                             result.folder));
            continue;
        }
        // A failure is counted and shown, and the next change is still tried; earlier changes are
        // not undone.
        ++failures;
        const QString text =
            c.kind == TypeChange::Add
                ? LangText(kSection, QStringLiteral("AddFailed"), QStringLiteral("The type %1 could not be added: %2."))
                : LangText(kSection, QStringLiteral("RemoveFailed"),
                           QStringLiteral("The type %1 could not be removed: %2."));
        // The two-argument arg fills %1 and %2 in one pass, so a "%1" within a title or an error
        // text is not taken for a place holder.
        logWarning(text.arg(feature.Title, result.error));
        showMessage(text.arg(feature.Title, result.error), caption, MsgIcon::Error, MsgButtons::Ok,
                    Placement::mainWindow());
    }
    // The catalogue is read anew: added types show, removed ones are gone.
    I_TypeFormSet();
    return failures;
}

} // namespace qvl
