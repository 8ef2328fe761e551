#pragma once
// Type data packages: the program folder holds a package folder `packages/` with one
// archive (tar.gz) per drive type and a manifest, a small XML file:
//
//   <Product Name="QARVELT">
//     <Feature Id="AppFile" Title="Program files"/>
//     <Feature Id="KX120" Title="KX120 series"/>
//     <Feature Id="KX120V1" Parent="KX120" Title="KX120 CPU V1"/>
//     <Feature Id="KX120_V101" Parent="KX120V1" Title="KX120 (V101)"
//              Package="KX120_V101.tar.gz"/>
//   </Product>
//
// Group and sub-group features have no Package. An archive holds one folder,
// the type's data folder ("<FolderName>/..."). Adding a type unpacks its
// archive into the data root; removing it deletes the type's data folder.

#include <QList>
#include <QString>
#include <functional>

#include "model/TypeFeatures.h"

namespace qvl {

// <AppDir>/packages
QString packageFolder();

// The manifest (*.xml of the package folder, in name order) whose product
// Name equals `productTitle`; empty when none does.
QString FindInstalledProduct(const QString &productTitle);

// Reads a manifest's features, skipping "AppFile" and any feature whose
// identifier or parent is not a valid feature id (logged), sorted by Title.
// 0, or -1 when the manifest cannot be read (`error` says why).
int LoadProductFeatures(const QString &manifestPath, QList<FeatureInf> &features, QString *error = nullptr);

// The outcome of one add or remove.
struct PackageResult {
    bool ok = false;
    QString error; // why it failed, in words for the user
    QString folder; // the type's data folder (added or removed)
};

// Unpacks the type's archive (`feature.Package`, relative to `packagesDir`)
// into `dataRoot`: into a temporary folder inside the data root first, then
// renamed into place. Refused: an invalid feature id, a package path leading
// out of the package folder, an archive entry leading out (absolute, "..",
// through a link, a link pointing out, a link or hard link pointing at or
// through another link, a hard link out), more than one top
// folder, a folder that does not hold the feature's type (type.xml Name and
// Info.ini), and an existing folder of that name that holds another type.
// Nothing is left in the data root on failure.
PackageResult addTypePackage(const QString &packagesDir, const QString &dataRoot, const FeatureInf &feature);

// Deletes the type's data folder `feature.Folder` in `dataRoot`. Refused:
// an invalid feature id, a folder name that is not a plain name, a folder
// that is a symbolic link or not a folder. Links inside are removed, never
// followed.
PackageResult removeTypeFolder(const QString &dataRoot, const FeatureInf &feature);

// Deletes a folder and everything in it without following any symbolic link.
bool removeTreeNoFollow(const QString &path, QString *error = nullptr);

// Runs `work` on a worker thread and lets events run until it is done, so
// that the windows repaint while it works.
void runWhileEventsRun(const std::function<void()> &work);

// Runs the changes one after the other (each one completes before the next
// is tried), reports each failure through the message service (which type,
// why) and rescans the main window's type catalogue at the end. Returns the
// number of changes that failed.
int applyTypeChanges(const QList<TypeChange> &changes, const QList<FeatureInf> &features,
                     const QString &packagesDir, const QString &dataRoot);

} // namespace qvl
