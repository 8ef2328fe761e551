/*
 * Walks the type forms of the given lists, loads the type.xml found through each one's first CPU
 * version and takes a type and an area number from it. The two number lists grow in step, one pair
 * per type, so a position in I_TypeForm fits them as well. The walk ends at the first type that
 * fails, and the pairs gathered before it stay in the lists.
 */
#include "app/StartupCatalogue.h"

#include "model/TypeXmlFile.h"
#include "platform/Paths.h"

namespace qvl {

namespace {

void errorBox(const QString &text, const QString &caption, const Placement &placement)
{
    showMessage(text, caption, MsgIcon::Error, MsgButtons::Ok, placement);
}

// The first entry of each property (Type, Area) among the ParaNo entries of
// the type's first "Type" element; false after the box for one without a value.
bool readNumbers(const TypeXmlLoad &load, QString *typeNo, QString *areaNo, const QString &caption,
                 const Placement &placement)
{
    // Each property is taken once: with Type entries 3 and then 5 the result is 3, and the second
    // entry is not even checked for its value.
    struct Wanted {
        QLatin1String property;
        QString *out;
        bool taken;
    } wanted[] = {{QLatin1String("Type"), typeNo, false}, {QLatin1String("Area"), areaNo, false}};
    const QString valueAttr = QStringLiteral("Value");
    const QDomElement type = load.doc.documentElement().firstChildElement(QStringLiteral("Type"));
    for (const QDomElement &e : childElements(type)) {
        if (e.tagName() != QLatin1String("ParaNo"))
            continue;
        const QString property = e.attribute(QStringLiteral("Property"));
        for (Wanted &w : wanted) {
            if (w.taken || property != w.property)
                continue;
            if (!e.hasAttribute(valueAttr)) {
                errorBox(missingAttributeText(valueAttr, e, load.path), caption, placement);
                return false;
            }
            *w.out = e.attribute(valueAttr);
            w.taken = true;
        }
    }
    return true;
}

} // namespace

int StartupTypeNoSet(CatalogueLists &lists, const QString &dataRootName, const QString &caption,
                     const Placement &placement)
{
    lists.I_TypeNo.clear();
    lists.I_AreaNo.clear();
    // The loop runs over a copy, apart from the lists that CpuFormSetIn works on in each round.
    const QStringList typeForms = lists.I_TypeForm;
    for (const QString &typeForm : typeForms) {
        CpuFormSetIn(lists, typeForm);
        // Needs the CpuFormSetIn call above, which makes I_CpuForm[0] belong to this type. A type
        // without CPU versions gives an empty folder name instead of an access past the end.
        const QString folder =
            lists.I_CpuForm.isEmpty() ? QString() : lookupTypeFolder(lists, typeForm, lists.I_CpuForm[0]);
        const TypeXmlLoad load = loadTypeXml(dataRootName, folder);
        switch (load.status) {
        case TypeXmlLoad::Missing:
            return -1;
        case TypeXmlLoad::ReadError:
            errorBox(toInternalPath(load.path) + QStringLiteral(": ") + load.error, caption, placement);
            return -1;
        case TypeXmlLoad::ParseError:
            errorBox(load.parseErrorText(), boxCaption(), placement);
            return -1;
        case TypeXmlLoad::Ok:
            break;
        }
        // Set afresh for each type, since readNumbers writes only what it finds; otherwise a
        // number of the previous type would carry over.
        QString typeNo = QStringLiteral("99");
        QString areaNo = QStringLiteral("99");
        if (!readNumbers(load, &typeNo, &areaNo, caption, placement))
            return -1;
        lists.I_TypeNo.append(typeNo);
        lists.I_AreaNo.append(areaNo);
    }
    return 1;
}

} // namespace qvl
