// The queries of a type's type.xml, the type and area number lists of the
// catalogue, and the capacity list of a type from its capacity files.

#include <QFileInfo>

#include "state/AppState.h"
#include "model/CellNumbers.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace qvl {

namespace {

// These names are shared by the type.xml walks below: a ParaNo element carries Property and Value
// as attributes, and its text is read beside them. Tag and attribute names are compared with
// regard to case, so the spelling must match the files exactly.
const QString kParaNo = QStringLiteral("ParaNo");
const QString kProperty = QStringLiteral("Property");
const QString kValue = QStringLiteral("Value");

// Reads the catalogue only while its folder list is still empty. If a read leaves the list empty,
// the next call reads again.
void ensureMainCatalogue()
{
    if (MainData.TypeFolderList.isEmpty())
        TypeFolderRead();
}

// The main window's type.xml of a type: DF read afresh, folder from its catalogue.
TypeXmlLoad openMainTypeXml(const QString &typeForm, const QString &cpuVer)
{
    // The setting is stored in MainData because I_CapaChk, GetXmlCapaParaNo and OpenCapfile build
    // their paths from MainData.DataRootName and do not read the ini themselves.
    MainData.DataRootName = readDataFolderSetting();
    // The lookup in the next statement needs a filled folder list; with an empty one it returns an
    // empty folder and the load comes back as Missing.
    ensureMainCatalogue();
    return loadTypeXml(MainData.DataRootName, lookupTypeFolder(MainData, typeForm, cpuVer));
}

// -1 after reporting a load failure (silently for a missing file); 0 when loaded.
int checkLoad(const TypeXmlLoad &load, const QString &routine)
{
    if (load.status == TypeXmlLoad::Ok)
        return 0;
    reportXmlFailure(load, routine);
    return -1;
}

// Kind None shows nothing, so GetXmlCapaParaNo can pass its outcome here without testing it first.
void reportQueryError(const XmlQueryError &e, const QString &routine, MsgIcon parseIcon)
{
    if (e.kind == XmlQueryError::Parse)
        showMessage(e.text, boxCaption(), parseIcon, MsgButtons::Ok, Placement::mainWindow());
    else if (e.kind == XmlQueryError::Other)
        reportRoutineError(e.text, routine);
}

// hasAttribute is asked first because attribute() returns an empty string for an absent attribute,
// which would otherwise match an empty property. The comparison is exact, case included.
bool isParaNoWith(const QDomElement &e, const QString &property)
{
    return e.tagName() == kParaNo && e.hasAttribute(kProperty) && e.attribute(kProperty) == property;
}

// Returns a null element when there is no Type child. childElements gives an empty list for it, so
// TypeNoSetIn then simply keeps its defaults.
QDomElement firstTypeElement(const QDomDocument &doc)
{
    for (const QDomElement &e : childElements(doc.documentElement()))
        if (e.tagName() == QLatin1String("Type"))
            return e;
    return QDomElement();
}

// Writes a matching entry's value and text to the outs that were asked for.
// A value asked for but missing is the routine's error (box shown).
bool takeOuts(const QDomElement &e, QString *value, QString *text, const QString &path, const QString &routine)
{
    // The value is checked before either out is written, so a failing entry leaves both as they
    // were, perhaps filled by an earlier match.
    if (value) {
        if (!e.hasAttribute(kValue)) {
            reportRoutineError(missingAttributeText(kValue, e, path), routine);
            return false;
        }
        *value = e.attribute(kValue);
    }
    if (text)
        *text = elementText(e);
    return true;
}

} // namespace

// With "0" as the result for an unreadable file, CapaChkIn carries on after the reader's box and
// lists that capacity with "0", the same text OpenCapfileIn gives for an entry it cannot find.
CapaListStyle mainCapaListStyle()
{
    return {QStringLiteral("Ttype::I_CapaChk"), QStringLiteral("Ttype::OpenCapfile"), QStringLiteral("0")};
}

// Walks the grandchildren of the document element without stopping at a match, so among several
// entries of one property the last in document order fills the outs. Returns 1 when found, 0 when
// not, and -1 when the file could not be loaded or a requested Value is absent. With 0 the outs
// are left untouched.
int GetXmlPara(const QString &property, const QString &typeForm, const QString &cpuVer, QString *value,
               QString *text)
{
    static const QString routine = QStringLiteral("TMain::GetXmlPara");
    const TypeXmlLoad load = openMainTypeXml(typeForm, cpuVer);
    if (checkLoad(load, routine) < 0)
        return -1;
    bool found = false;
    for (const QDomElement &group : childElements(load.doc.documentElement())) {
        for (const QDomElement &e : childElements(group)) {
            if (!isParaNoWith(e, property))
                continue;
            // A null out means "not asked for": when value is null, an entry without a Value
            // attribute still counts as found.
            if (!takeOuts(e, value, text, load.path, routine))
                return -1;
            found = true;
        }
    }
    return found ? 1 : 0;
}

// Works like GetXmlPara, but an entry with both CapaStart and CapaEnd counts only for capacities
// in that range. One that lacks either bound counts for every capacity. Within a parent, later
// matches overwrite earlier ones until a ranged entry matches and ends that parent; the following
// parents are still walked and can overwrite the outs again.
int GetXmlCapaPara(const QString &property, const QString &typeForm, const QString &cpuVer,
                   const QString &capaForm, QString *value, QString *text)
{
    static const QString routine = QStringLiteral("TMain::GetXmlCapaPara");
    const TypeXmlLoad load = openMainTypeXml(typeForm, cpuVer);
    if (checkLoad(load, routine) < 0)
        return -1;
    const QString capaStart = QStringLiteral("CapaStart");
    const QString capaEnd = QStringLiteral("CapaEnd");
    bool found = false;
    for (const QDomElement &group : childElements(load.doc.documentElement())) {
        for (const QDomElement &e : childElements(group)) {
            if (!isParaNoWith(e, property))
                continue;
            const bool ranged = e.hasAttribute(capaStart) && e.hasAttribute(capaEnd);
            // Both ends belong to the range. With "10" to "20", the form "100" is inside, since
            // "10" is its prefix and '1' sorts before '2', while "5" is outside because '5' sorts
            // after '2'.
            if (ranged) {
                // Capacity forms compare as texts, code unit by code unit.
                const bool inRange = QString::compare(e.attribute(capaStart), capaForm) <= 0 &&
                                     QString::compare(capaForm, e.attribute(capaEnd)) <= 0;
                if (!inRange)
                    continue;
            }
            if (!takeOuts(e, value, text, load.path, routine))
                return -1;
            found = true;
            if (ranged)
                break; // an entry in range is final within its parent
        }
    }
    return found ? 1 : 0;
}

// Finds entries of the property whose comma-separated SubstitutedList contains the key, comparing
// numbers rather than texts. With the list "1, 3, 7" and the key "3", 1 is passed over, 3 matches
// and 7 is not parsed. The break leaves only the list, so a later entry that also names the key
// overwrites the value.
int GetXmlCapaSub(const QString &property, const QString &typeForm, const QString &cpuVer, const QString &key,
                  QString *value)
{
    static const QString routine = QStringLiteral("TMain::GetXmlCapaSub");
    const TypeXmlLoad load = openMainTypeXml(typeForm, cpuVer);
    if (checkLoad(load, routine) < 0)
        return -1;
    const QString listAttr = QStringLiteral("SubstitutedList");
    bool keyRead = false;
    int keyNumber = 0;
    bool found = false;
    for (const QDomElement &group : childElements(load.doc.documentElement())) {
        for (const QDomElement &e : childElements(group)) {
            if (!isParaNoWith(e, property) || !e.hasAttribute(listAttr))
                continue;
            const QStringList pieces = e.attribute(listAttr).split(u',');
            for (const QString &raw : pieces) {
                const QString piece = trimBlanks(raw);
                // The key is parsed at the first list piece and not on entry, so a malformed key
                // is reported only when the file has an entry of this property with a list.
                // Without one the result is 0.
                if (!keyRead) {
                    if (!parseCellInt(key, &keyNumber)) {
                        reportRoutineError(QStringLiteral("'%1' is not a valid integer value").arg(key), routine);
                        return -1;
                    }
                    keyRead = true;
                }
                int pieceNumber = 0;
                // A malformed piece ends the whole query with -1, even when an earlier entry has
                // already filled value.
                if (!parseCellInt(piece, &pieceNumber)) {
                    reportRoutineError(QStringLiteral("'%1' is not a valid integer value").arg(piece), routine);
                    return -1;
                }
                if (pieceNumber != keyNumber)
                    continue;
                // Unlike takeOuts, this demands the attribute even when the caller passed no out
                // for it.
                if (!e.hasAttribute(kValue)) {
                    reportRoutineError(missingAttributeText(kValue, e, load.path), routine);
                    return -1;
                }
                if (value)
                    *value = e.attribute(kValue);
                found = true;
                break;
            }
        }
    }
    return found ? 1 : 0;
}

// Appends pairs to two parallel lists in MainData: an entry's text goes to ParaNoList and its
// value to ParaValueList at the same index. Nothing is cleared first, and pairs added before a
// failure stay. Returns 0 also when no entry matched, and -1 on failure.
int GetXmlTypePara(const QString &typeForm, const QString &cpuVer, const QString &capaForm, int mode)
{
    static const QString routine = QStringLiteral("TMain::GetXmlTypePara");
    const TypeXmlLoad load = openMainTypeXml(typeForm, cpuVer);
    if (checkLoad(load, routine) < 0)
        return -1;

    QStringList wanted = {QStringLiteral("Type"), QStringLiteral("CPU"), QStringLiteral("CPUrev"),
                          QStringLiteral("Area"), QStringLiteral("Etc1"), QStringLiteral("Etc2")};
    // Mode 2 takes the capacity pairs straight from type.xml. Mode 1 builds its drive and area
    // pairs further down with values from the capacity files, and other modes add no capacity
    // pairs.
    if (mode == 2)
        wanted << QStringLiteral("CapaDrive") << QStringLiteral("CapaInit") << QStringLiteral("CapaArea");

    for (const QDomElement &group : childElements(load.doc.documentElement())) {
        for (const QDomElement &e : childElements(group)) {
            // This test comes before the tag filter, so a grandchild element without Property
            // fails the query even when it is not a ParaNo.
            if (!e.hasAttribute(kProperty)) {
                reportRoutineError(missingAttributeText(kProperty, e, load.path), routine);
                return -1;
            }
            const QString property = e.attribute(kProperty);
            if (e.tagName() != kParaNo || !wanted.contains(property))
                continue;
            if (!e.hasAttribute(kValue)) {
                reportRoutineError(missingAttributeText(kValue, e, load.path), routine);
                return -1;
            }
            MainData.ParaNoList.append(elementText(e));
            MainData.ParaValueList.append(e.attribute(kValue));
        }
    }

    if (mode == 1) {
        // Refills the three parallel capacity lists in MainData for this type, replacing what
        // another type left there. A scan that ends early leaves the capacities collected so far,
        // and the search below works on those.
        I_CapaChk(typeForm, cpuVer);
        qsizetype i = -1;
        // The condition i < 0 ends the loop at the first form that equals capaForm apart from
        // case. Without a match i stays -1, no capacity pair is added and the result is still 0.
        for (qsizetype k = 0; k < MainData.I_CapaForm.size() && i < 0; ++k)
            if (MainData.I_CapaForm[k].compare(capaForm, Qt::CaseInsensitive) == 0)
                i = k;
        if (i >= 0 && i < MainData.I_CapaNo.size() && i < MainData.I_CapaArea.size()) {
            XmlQueryError error;
            // Passing an error object keeps GetXmlCapaParaNo from showing its own box, so a
            // failure is shown once, from here. The value paired with this CapaDrive number is the
            // one CapaChkIn read from the capacity file under the CapaInit number.
            const QString driveNo = GetXmlCapaParaNo(typeForm, cpuVer, 1, &error);
            if (error.kind != XmlQueryError::None) {
                reportQueryError(error, routine, MsgIcon::Warning);
                return -1;
            }
            MainData.ParaNoList.append(driveNo);
            MainData.ParaValueList.append(MainData.I_CapaNo[i]);
            const QString areaNo = GetXmlCapaParaNo(typeForm, cpuVer, 3, &error);
            if (error.kind != XmlQueryError::None) {
                reportQueryError(error, routine, MsgIcon::Warning);
                return -1;
            }
            MainData.ParaNoList.append(areaNo);
            MainData.ParaValueList.append(MainData.I_CapaArea[i]);
        }
    }
    return 0;
}

// Appends a type number and an area number for each type form, keeping "99" for a number that was
// not found. The style sets captions, icon and placement, and whether a failure ends the run.
// Returns 1 after a full run, even if failures were passed over, and -1 when stopped.
int TypeNoSetIn(CatalogueLists &lists, const QString &dataRootName, const TypeNoSetStyle &style)
{
    auto box = [&](const QString &text, const QString &caption, MsgIcon icon) {
        showMessage(text, caption, icon, MsgButtons::Ok, style.placement);
    };
    // The loop walks a copy because CpuFormSetIn receives the same lists object for writing, and a
    // change to I_TypeForm must not disturb the iteration.
    const QStringList typeForms = lists.I_TypeForm;
    for (const QString &typeForm : typeForms) {
        CpuFormSetIn(lists, typeForm);
        // CpuFormSetIn has to run first, since the first CPU label of this type form picks the
        // folder. With no label the folder stays empty and the load ends as Missing, without a
        // box.
        const QString folder =
            lists.I_CpuForm.isEmpty() ? QString() : lookupTypeFolder(lists, typeForm, lists.I_CpuForm[0]);
        const TypeXmlLoad load = loadTypeXml(dataRootName, folder);
        QString typeNo = QStringLiteral("99");
        QString areaNo = QStringLiteral("99");
        bool failed = false;
        switch (load.status) {
        case TypeXmlLoad::Missing:
            failed = true;
            break;
        case TypeXmlLoad::ReadError:
            box(toInternalPath(load.path) + QStringLiteral(": ") + load.error, style.caption, MsgIcon::Error);
            failed = true;
            break;
        case TypeXmlLoad::ParseError:
            box(load.parseErrorText(), boxCaption(), style.parseIcon);
            failed = true;
            break;
        case TypeXmlLoad::Ok: {
            // The first Type and Area entries of the first "Type" element.
            const QDomElement type = firstTypeElement(load.doc);
            // The flags hold each number to its first entry: with two Type entries valued 5 and 8,
            // typeNo becomes 5 and the second is skipped, even if it had no Value.
            bool haveType = false;
            bool haveArea = false;
            for (const QDomElement &p : childElements(type)) {
                const bool isType = !haveType && isParaNoWith(p, QStringLiteral("Type"));
                const bool isArea = !haveArea && isParaNoWith(p, QStringLiteral("Area"));
                if (!isType && !isArea)
                    continue;
                // The break ends only the walk over the entries. A type number read before a
                // faulty Area entry is kept, while areaNo stays "99".
                if (!p.hasAttribute(kValue)) {
                    box(missingAttributeText(kValue, p, load.path), style.caption, MsgIcon::Error);
                    failed = true;
                    break;
                }
                if (isType) {
                    typeNo = p.attribute(kValue);
                    haveType = true;
                }
                if (isArea) {
                    areaNo = p.attribute(kValue);
                    haveArea = true;
                }
            }
            break;
        }
        }
        // Stopping before the appends leaves the lists covering only the type forms ahead of the
        // failing one. A missing type.xml counts as a failure here too, though it shows no box.
        if (failed && style.stopAtFailure)
            return -1;
        // Every type form gets its entries, so the lists stay parallel.
        lists.I_TypeNo.append(typeNo);
        lists.I_AreaNo.append(areaNo);
    }
    return 1;
}

// The main window's run passes over failures after their box. Unlike StartupTypeNoSet, this
// function does not clear the two number lists itself.
void I_TypeNoSet()
{
    ensureMainCatalogue();
    TypeNoSetIn(MainData, MainData.DataRootName,
                {QStringLiteral("TMain::I_TypeNoSet"), MsgIcon::Warning, Placement::mainWindow(), false});
}

// The strict variant: the first failure returns -1. Clearing both lists first makes their indexes
// line up with I_TypeForm.
int StartupTypeNoSet(CatalogueLists &lists, const QString &dataRootName, const QString &caption,
                     const Placement &placement)
{
    lists.I_TypeNo.clear();
    lists.I_AreaNo.clear();
    return TypeNoSetIn(lists, dataRootName, {caption, MsgIcon::Error, placement, true});
}

// Returns the text of the matching ParaNo entry, not its Value; the last match over all Type
// elements wins. A missing type.xml gives "0", a failed load gives an empty text with *error set,
// and an absent entry gives an empty text without an error. Success does not write *error, so pass
// one whose kind is None.
QString CapaParaNoIn(const CatalogueLists &lists, const QString &dataRootName, const QString &typeForm,
                     const QString &cpuVer, int kind, XmlQueryError *error)
{
    QString property;
    switch (kind) {
    case 1:
        property = QStringLiteral("CapaDrive");
        break;
    case 2:
        property = QStringLiteral("CapaInit");
        break;
    case 3:
        property = QStringLiteral("CapaArea");
        break;
    default:
        break;
    }
    const TypeXmlLoad load = loadTypeXml(dataRootName, lookupTypeFolder(lists, typeForm, cpuVer));
    switch (load.status) {
    case TypeXmlLoad::Missing:
        return QStringLiteral("0");
    case TypeXmlLoad::ParseError:
        if (error)
            *error = {XmlQueryError::Parse, load.parseErrorText()};
        return QString();
    case TypeXmlLoad::ReadError:
        if (error)
            *error = {XmlQueryError::Other, toInternalPath(load.path) + QStringLiteral(": ") + load.error};
        return QString();
    case TypeXmlLoad::Ok:
        break;
    }
    QString result;
    // A kind outside 1 to 3 ends here with an empty result. The load has already run, so a broken
    // file is still reported and a missing one still gives "0".
    if (property.isEmpty())
        return result;
    for (const QDomElement &group : childElements(load.doc.documentElement())) {
        if (group.tagName() != QLatin1String("Type"))
            continue;
        for (const QDomElement &e : childElements(group))
            if (isParaNoWith(e, property))
                result = elementText(e);
    }
    return result;
}

// Looks up one entry in the head of a capacity file. fileName is the part behind the type form,
// extension included: type form "AB" with "100.cap" opens "AB100.cap" in the type's folder.
QString OpenCapfileIn(const CatalogueLists &lists, const QString &dataRootName, const QString &typeForm,
                      const QString &cpuVer, const QString &fileName, const QString &comNo,
                      const CapaListStyle &style)
{
    const QString absent = QStringLiteral("0");
    const QString folder = lookupTypeFolder(lists, typeForm, cpuVer);
    const QString root = TypeDataRoot(dataRootName);
    const QString name = typeForm + fileName;
    // An unlisted type, an unknown root or a name that is not a plain file name gives "0" without
    // a box, just like a file that does not exist.
    if (folder.isEmpty() || root.isEmpty() || !isPlainFileName(name))
        return absent;
    const QString path = confinedPath(root, folder + u'/' + name);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return absent;
    QStringList lines;
    QString readError;
    if (!readTextLines(path, &lines, &readError)) {
        reportRoutineError(path + QStringLiteral(": ") + readError, style.readerCaption);
        return style.readerErrorValue;
    }
    for (const QString &line : lines) {
        if (trimBlanks(line).isEmpty())
            break; // the head ends at the first empty line
        const QStringList pieces = line.split(u',');
        if (pieces.size() < 2)
            continue;
        // For comNo "12" the line "12, 3, x" gives "3"; further pieces are ignored and the first
        // matching line wins. comNo itself is not trimmed, so it must arrive without blanks, as
        // elementText delivers it. An empty second piece gives an empty text, which ends the scan
        // in CapaChkIn.
        if (trimBlanks(pieces[0]).compare(comNo, Qt::CaseInsensitive) == 0)
            return trimBlanks(pieces[1]);
    }
    return absent;
}

// Rebuilds the three parallel capacity lists from the names and heads of a type's capacity files.
// They are emptied before the first check, so a type without a folder ends with empty lists and
// the result 1. After -1 the capacities appended so far remain.
int CapaChkIn(CatalogueLists &lists, const QString &dataRootName, const QString &typeForm, const QString &cpuVer,
              const CapaListStyle &style)
{
    lists.I_CapaForm.clear();
    lists.I_CapaNo.clear();
    lists.I_CapaArea.clear();

    const QString folder = lookupTypeFolder(lists, typeForm, cpuVer);
    const QString root = TypeDataRoot(dataRootName);
    if (folder.isEmpty() || root.isEmpty())
        return 1;
    const QStringList names = capacityFileNames(confinedPath(root, folder), typeForm);

    bool numbersRead = false;
    QString initNo, areaNo;
    for (const QString &name : names) {
        const QString rest = name.mid(typeForm.size());
        // capacityFileNames ensures the type form in front and ".cap" behind it, so neither cut
        // can overrun. Type form "AB" and file "AB100.cap" give the rest "100.cap" and the form
        // "100"; "AB.cap" gives an empty form.
        const QString capaForm = rest.left(rest.size() - 4);
        // Both numbers hold for all files of the type, so they are fetched at the first file only,
        // and a type without capacity files does not open type.xml here.
        if (!numbersRead) {
            XmlQueryError error;
            initNo = CapaParaNoIn(lists, dataRootName, typeForm, cpuVer, 2, &error);
            if (error.kind == XmlQueryError::None)
                areaNo = CapaParaNoIn(lists, dataRootName, typeForm, cpuVer, 3, &error);
            if (error.kind != XmlQueryError::None) {
                reportQueryError(error, style.listCaption, MsgIcon::Error);
                return -1;
            }
            numbersRead = true;
        }
        const QString number = OpenCapfileIn(lists, dataRootName, typeForm, cpuVer, rest, initNo, style);
        if (number.isEmpty())
            return -1; // no capacity number: this capacity is left out of all three lists
        const QString area = OpenCapfileIn(lists, dataRootName, typeForm, cpuVer, rest, areaNo, style);
        // Both reads are done before the first append, so the three lists grow together and one
        // index stays valid for all of them.
        lists.I_CapaForm.append(capaForm);
        lists.I_CapaNo.append(number);
        lists.I_CapaArea.append(area);
    }
    return 1;
}

// Uses the data root already held in MainData; the DF setting is not read again here.
int I_CapaChk(const QString &typeForm, const QString &cpuVer)
{
    ensureMainCatalogue();
    return CapaChkIn(MainData, MainData.DataRootName, typeForm, cpuVer, mainCapaListStyle());
}

QString GetXmlCapaParaNo(const QString &typeForm, const QString &cpuVer, int kind, XmlQueryError *error)
{
    ensureMainCatalogue();
    // The local error starts fresh and is copied out whole, so a caller can reuse one variable
    // over several calls, as GetXmlTypePara does. Without an error object the box is shown here.
    XmlQueryError local;
    const QString r = CapaParaNoIn(MainData, MainData.DataRootName, typeForm, cpuVer, kind, &local);
    if (error)
        *error = local;
    else
        reportQueryError(local, QStringLiteral("TMain::GetXmlCapaParaNo"), MsgIcon::Error);
    return r;
}

QString OpenCapfile(const QString &typeForm, const QString &cpuVer, const QString &fileName,
                    const QString &comNo)
{
    ensureMainCatalogue();
    return OpenCapfileIn(MainData, MainData.DataRootName, typeForm, cpuVer, fileName, comNo,
                         mainCapaListStyle());
}

} // namespace qvl
