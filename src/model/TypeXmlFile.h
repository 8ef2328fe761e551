#pragma once
// Shared plumbing of the catalogue and the type.xml queries: where the type
// data root and a type's files lie, loading one type.xml, and the element
// walks. Not for use outside src/model.

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

namespace qvl {

// [Options] DF of the program ini ("\dat" when missing).
QString readDataFolderSetting();

struct TypeXmlLoad {
    enum Status { Ok, Missing, ParseError, ReadError };
    Status status = Missing;
    QString path;   // the file as found on disk (or as it would be)
    QString error;  // parser's reason (with line and column) or read error
    QDomDocument doc;

    // Path, a blank line and the parser's reason.
    QString parseErrorText() const;
};

// Loads <root>/<folder>/type.xml; an empty folder name (a type the catalogue
// does not list) counts as a missing file.
TypeXmlLoad loadTypeXml(const QString &dataRootName, const QString &folder);

// The element children of a node, in document order (comments and text are
// not children that count).
QList<QDomElement> childElements(const QDomNode &node);

// The element's text, blanks around it removed.
QString elementText(const QDomElement &e);

// Box for a query's failure: parse errors with the warning icon and the
// message box caption, other errors with the error icon and the routine's name.
void reportXmlFailure(const TypeXmlLoad &load, const QString &routine);
void reportRoutineError(const QString &text, const QString &routine);

// The message box caption of the program (message 0).
QString boxCaption();

// The error text for an attribute that an element lacks where a routine reads it.
QString missingAttributeText(const QString &attribute, const QDomElement &e, const QString &path);

// Names of the capacity files of a type in a folder: "<type form>*.cap",
// both parts matched without regard to case, in name order.
QStringList capacityFileNames(const QString &folder, const QString &typeForm);

// Folder of a (type form, CPU label) in a catalogue; empty when not listed.
struct CatalogueLists;
QString lookupTypeFolder(const CatalogueLists &lists, const QString &typeForm, const QString &cpuVer);

} // namespace qvl
