// A type data package (tar, plain or compressed) added as type maintenance
// adds it: unpacked into a scratch data folder of its own, checked, and put
// in place. After every input nothing outside the data folder has changed,
// nothing is left in it but the added type folder, and every link in that
// folder resolves inside it.

#include "FuzzSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <sys/stat.h>

#include "files/TypePackages.h"
#include "model/TypeFeatures.h"

using namespace qvl;

namespace {

QString sandbox;
QString dataRoot;
QString packages;
QMap<QString, QString> before;

// Every entry below `root` (links not followed) with its kind, size, mode
// and change time; the data folder and the input itself left out.
QMap<QString, QString> snapshot(const QString &root)
{
    QMap<QString, QString> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == dataRoot || path.startsWith(dataRoot + u'/') || path == packages + QStringLiteral("/input.tar"))
            continue;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        out.insert(path, QStringLiteral("%1 %2 %3.%4 %5.%6")
                             .arg(st.st_mode)
                             .arg(st.st_size)
                             .arg(st.st_mtim.tv_sec)
                             .arg(st.st_mtim.tv_nsec)
                             .arg(st.st_ctim.tv_sec)
                             .arg(st.st_ctim.tv_nsec));
    }
    return out;
}

bool inside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startProgram(false);
    // The data folder a few levels down, so that a link or path that climbs
    // out of it lands in what the snapshot watches.
    sandbox = fuzz::programFolder();
    dataRoot = sandbox + QStringLiteral("/pkg/a/b/c/d/dat");
    packages = sandbox + QStringLiteral("/pkg/packages");
    QDir().mkpath(dataRoot);
    QDir().mkpath(packages);
    fuzz::writeInput(QStringLiteral("pkg/a/b/keep.txt"), reinterpret_cast<const uint8_t *>("keep"), 4);
    fuzz::writeInput(QStringLiteral("pkg/packages/input.tar"), nullptr, 0);
    before = snapshot(sandbox);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::writeInput(QStringLiteral("pkg/packages/input.tar"), data, size);
    FeatureInf feature;
    feature.Feature = QStringLiteral("KX7_V1");
    feature.Title = QStringLiteral("KX7 (V1)");
    feature.Package = QStringLiteral("input.tar");
    const PackageResult r = addTypePackage(packages, dataRoot, feature);
    if (r.ok) {
        const QString added = QFileInfo(dataRoot + u'/' + r.folder).canonicalFilePath();
        QDirIterator it(added, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo link(it.next());
            if (!link.isSymLink())
                continue;
            const QString target = link.canonicalFilePath();
            if (!target.isEmpty() && !inside(target, added))
                __builtin_trap(); // a link of the package leads out of its folder
        }
        QString error;
        removeTreeNoFollow(dataRoot + u'/' + r.folder, &error);
    }
    if (!QDir(dataRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        __builtin_trap(); // something was left in the data folder
    if (snapshot(sandbox) != before)
        __builtin_trap(); // something outside the data folder changed
    return 0;
}
