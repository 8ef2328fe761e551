/*
 * Finds which installed type, CPU version and capacity a set of values belongs to, then judges
 * that result against an `inverter` record. IdentifyInCatalogue walks the type and CPU pairs, gets
 * each number through fetch and lets XmlValueMatch judge it; the first pair whose entries all
 * match wins, and MatchCapacity then looks for its capacity. The result travels as indexes into
 * the catalogue lists, which the run itself refills, so IdentifiedIn has to read them before the
 * lists change again. CompareIdentity, TypeChanged and IdentityText work on that copied result and
 * no longer need the lists.
 */
#include "model/IdentityMatch.h"

#include "model/CellNumbers.h"
#include "model/Language.h"
#include "model/TypeXmlFile.h"

namespace qvl {

namespace {

const QString kNotIdentified = QStringLiteral("Err.");

// Only entries with one of these properties, spelled in this case, decide a type; other ParaNo
// entries are skipped and do not count towards a match.
const QStringList &identificationProperties()
{
    static const QStringList p = {QStringLiteral("Type"), QStringLiteral("CPU"),  QStringLiteral("CPUrev"),
                                  QStringLiteral("Area"), QStringLiteral("Etc1"), QStringLiteral("Etc2")};
    return p;
}

// A whole number of an expected-value text or a file value.
bool wholeNumber(const QString &text, int *value)
{
    return parseCellInt(text, value);
}

// A failure that ends the run with -1; `parse`: the parser rejected a type.xml.
void fail(const IdentifyRun &run, const QString &text, bool parse = false)
{
    // Only the start-up form shows the parser's own text; elsewhere a parse failure becomes the
    // general message 112 and `text` is dropped.
    if (!parse)
        showMessage(text, run.routine, MsgIcon::Error, MsgButtons::Ok, run.placement);
    else if (run.startupForm)
        showMessage(text, boxCaption(), MsgIcon::Error, MsgButtons::Ok, run.placement);
    else
        showMessage(Msg(112), boxCaption(), MsgIcon::Warning, MsgButtons::Ok, run.placement);
}

// The start-up form's warning when the capacity is not told by one match.
void capacityWarning(const IdentifyRun &run)
{
    showMessage(LangMessageByKey(136, QStringLiteral("Type, Capa. cannot identify. Check the connected Type, "
                                                     "Capa. and select it.")),
                boxCaption(), MsgIcon::Warning, MsgButtons::Ok, run.placement);
}

// One value, from the reader or from the file lists. False (after the
// failure box) for a file value that is no whole number.
bool fetch(const IdentifyRun &run, const QString &comNo, qint16 *value, quint8 *readError, QString *why = nullptr)
{
    *value = 0;
    if (run.source == IdFromDrive) {
        qint16 v = 0;
        // An empty `read` counts as a failed read, and a failed read gives 0 whatever the reader
        // wrote. The run goes on after it, because an entry may expect "ERR".
        const bool ok = run.read && run.read(comNo, &v, why);
        *value = ok ? v : 0;
        *readError = ok ? IdReadOk : IdReadFailed;
        return true;
    }
    const QStringList &numbers = MainData.ParaNoList;
    const QStringList &values = MainData.ParaValueList;
    qsizetype at = -1;
    // The first number that is equal without regard to case wins; its value stands at the same
    // position in the other list.
    for (qsizetype k = 0; k < numbers.size() && at < 0; ++k)
        if (numbers[k].compare(comNo, Qt::CaseInsensitive) == 0)
            at = k;
    // A number that is absent, has no value beside it or has an empty one ends as IdNotInFile with
    // the value 0.
    const QString text = at >= 0 && at < values.size() ? values[at] : QString();
    if (text.isEmpty()) {
        *readError = IdNotInFile;
        return true;
    }
    // The value is cut to 16 bits below: 40000 in the file is kept as -25536, which XmlValueMatch
    // turns back for ranges.
    int v = 0;
    if (!wholeNumber(text, &v)) {
        fail(run, QStringLiteral("'%1' is not a valid integer value").arg(text));
        return false;
    }
    *value = static_cast<qint16>(v);
    *readError = IdReadOk;
    return true;
}

// A capacity query's failure, reported by the run.
bool queryFailed(const IdentifyRun &run, const XmlQueryError &e)
{
    if (e.kind == XmlQueryError::None)
        return false;
    fail(run, e.text, e.kind == XmlQueryError::Parse);
    return true;
}

// The value of the pair's capacity entry `kind` (1 CapaDrive, 3 CapaArea),
// asked for again (not cached); none asked for when the type names no such
// number. False (after the box) when the run ends; *known false when a
// drive did not answer: it tells no capacity, while a number the file
// lacks counts as 0. *named tells whether the type names the number.
bool capacityValue(const IdentifyRun &run, const QString &typeForm, const QString &cpu, int kind, qint16 *value,
                   bool *known, bool *named, QStringList *failedReads)
{
    XmlQueryError error;
    const QString comNo = CapaParaNoIn(run.lists, run.dataRootName, typeForm, cpu, kind, &error);
    if (queryFailed(run, error))
        return false;
    *value = 0;
    *known = true;
    *named = !comNo.isEmpty();
    // With no number named the value stays 0 and *known stays true, so a type without an area
    // number does not look like a broken link.
    if (!*named)
        return true;
    quint8 readError = IdReadOk;
    QString why;
    if (!fetch(run, comNo, value, &readError, &why))
        return false;
    *known = readError != IdReadFailed;
    // Returning true after a failed read lets the caller ask for the other number too, so both
    // failures can appear in one box.
    if (!*known)
        failedReads->append(comNo + QStringLiteral(": ") + why);
    return true;
}

} // namespace

void IdentificationLinkFailureBox(const QStringList &failedReads, const Placement &placement)
{
    // The box holds a heading, one line for each failed read and the advice. The built-in texts
    // are the defaults for the keys Message165 and Message166.
    showMessage(LangMessageByKey(164, QStringLiteral("The link failed while the drive was being identified:")) + u'\n' +
                    failedReads.join(u'\n') + u'\n' +
                    LangMessageByKey(165, QStringLiteral("Check the connection, then select the Type, Capa. or "
                                                         "search the drive again.")),
                boxCaption(), MsgIcon::Warning, MsgButtons::Ok, placement);
}

int XmlValueMatch(const QString &expected, qint16 value, quint8 readError)
{
    // Tested before failed reads are refused below, since this is the one text that a failed read
    // can satisfy.
    if (expected.toUpper() == QLatin1String("ERR"))
        return readError != IdReadOk ? 1 : 0;
    // IdNotInFile passes on with the value 0, so a range that starts at 0 matches it as well as a
    // plain 0.
    if (readError == IdReadFailed)
        return 0;

    const bool comma = expected.contains(u',');
    const bool dash = expected.contains(u'-');
    if (comma && dash)
        return 0;

    // Both bounds belong to the range. For "30000-50000" a stored -25536 is read as 40000 and lies
    // inside; compared as a signed number it would fall below the range.
    if (dash) {
        const QStringList pieces = expected.split(u'-');
        int low = 0;
        int high = 0;
        if (pieces.size() < 2 || !wholeNumber(pieces[0], &low) || !wholeNumber(pieces[1], &high))
            return 0;
        if (low >= 0 && high >= 0) {
            // "0-65535" covers every value: compare unsigned.
            const int v = static_cast<quint16>(value);
            return low <= v && v <= high ? 1 : 0;
        }
        const qint16 lo = static_cast<qint16>(low);
        const qint16 hi = static_cast<qint16>(high);
        return lo <= value && value <= hi ? 1 : 0;
    }

    // A single number is handled as a list of one piece.
    const QStringList pieces = comma ? expected.split(u',') : QStringList{expected};
    for (const QString &piece : pieces) {
        int n = 0;
        if (!wholeNumber(piece, &n))
            continue;
        // The expected number is cut to 16 bits like the value, so "65535" matches a stored -1.
        if (static_cast<qint16>(n) == value)
            return 1;
    }
    return 0;
}

// Outside the start-up form the indexes are not preset here, so the caller has to set them to -1
// beforehand if IdentifiedIn is to tell found from not found.
int IdentifyInCatalogue(const IdentifyRun &run, int *typeIdx, int *capaIdx, int *cpuIdx)
{
    CatalogueLists &lists = run.lists;
    if (run.startupForm)
        *typeIdx = *capaIdx = *cpuIdx = 0;

    // Kept across all pairs of the run, failed reads included, so a drive that stays silent on a
    // number is not asked for it again in this search.
    QList<typeXmlInf> cache;
    int found = 0;
    const QStringList typeForms = lists.I_TypeForm;
    for (int i = 0; i < typeForms.size() && !found; ++i) {
        // Replaces the CPU lists in `lists`, so when the loops end they are those of the last type
        // tried.
        CpuFormSetIn(lists, typeForms[i]);
        const QStringList cpus = lists.I_CpuForm;
        for (int k = 0; k < cpus.size() && !found; ++k) {
            const TypeXmlLoad load =
                loadTypeXml(run.dataRootName, lookupTypeFolder(lists, typeForms[i], cpus[k]));
            // One type.xml that cannot be used ends the whole run, even if a later pair would
            // match. A missing file gets no box here.
            switch (load.status) {
            case TypeXmlLoad::Missing:
                return -1;
            case TypeXmlLoad::ParseError:
                fail(run, load.parseErrorText(), true);
                return -1;
            case TypeXmlLoad::ReadError:
                fail(run, load.path + QStringLiteral(": ") + load.error);
                return -1;
            case TypeXmlLoad::Ok:
                break;
            }

            // `count` is the number of identification entries and `matches` the number satisfied,
            // summed over all Type elements of the file. typeOk and areaOk start true, so they
            // also hold when the file has no entry of that property.
            int count = 0;
            int matches = 0;
            bool typeOk = true;
            bool areaOk = true;
            for (const QDomElement &group : childElements(load.doc.documentElement())) {
                if (group.tagName() != QLatin1String("Type"))
                    continue;
                if (!group.hasAttribute(QStringLiteral("Name"))) {
                    fail(run, missingAttributeText(QStringLiteral("Name"), group, load.path));
                    return -1;
                }
                for (const QDomElement &e : childElements(group)) {
                    // Checked before the tag name, so a child of any name that lacks Property ends
                    // the run.
                    if (!e.hasAttribute(QStringLiteral("Property"))) {
                        fail(run, missingAttributeText(QStringLiteral("Property"), e, load.path));
                        return -1;
                    }
                    const QString property = e.attribute(QStringLiteral("Property"));
                    if (e.tagName() != QLatin1String("ParaNo") || !identificationProperties().contains(property))
                        continue;
                    ++count;
                    if (!e.hasAttribute(QStringLiteral("Value"))) {
                        fail(run, missingAttributeText(QStringLiteral("Value"), e, load.path));
                        return -1;
                    }
                    const QString comNo = elementText(e);
                    if (comNo.isEmpty()) {
                        fail(run, QStringLiteral("%1: the element \"%2\" in line %3 names no number.")
                                      .arg(load.path, e.tagName())
                                      .arg(e.lineNumber()));
                        return -1;
                    }
                    const QString expected = e.attribute(QStringLiteral("Value"));

                    typeXmlInf entry;
                    bool cached = false;
                    for (const typeXmlInf &c : std::as_const(cache)) {
                        if (c.ComNo == comNo) {
                            entry = c;
                            cached = true;
                            break;
                        }
                    }
                    if (!cached) {
                        entry.ComNo = comNo;
                        if (!fetch(run, comNo, &entry.Value, &entry.ReadFailed))
                            return -1;
                        cache.append(entry);
                    }

                    if (XmlValueMatch(expected, entry.Value, entry.ReadFailed) == 1) {
                        ++matches;
                    } else {
                        if (property == QLatin1String("Type"))
                            typeOk = false;
                        if (property == QLatin1String("Area"))
                            areaOk = false;
                    }
                }
            }
            // The CPU index is written only for a full match. A pair that fits in type and area
            // alone leaves its type index, which a later such pair or the full match overwrites.
            if (matches == count) {
                found = 1;
                *typeIdx = i;
                *cpuIdx = k;
            } else if (typeOk && areaOk) {
                *typeIdx = i;
            }
        }
    }
    if (!found)
        return 0;

    // The capacity of the found pair.
    const QString typeForm = typeForms[*typeIdx];
    // *cpuIdx counts within this type's CPUs, so the lists must hold them here and still after the
    // return, when IdentifiedIn looks the index up.
    CpuFormSetIn(lists, typeForm);
    const QString cpu = lists.I_CpuForm.value(*cpuIdx);

    qint16 capaValue = 0, areaValue = 0;
    bool capaKnown = true, areaKnown = true;
    bool capaNamed = false, areaNamed = false;
    QStringList failedReads;
    // When the first call ends the run, the second number is not asked for.
    if (!capacityValue(run, typeForm, cpu, 1, &capaValue, &capaKnown, &capaNamed, &failedReads) ||
        !capacityValue(run, typeForm, cpu, 3, &areaValue, &areaKnown, &areaNamed, &failedReads))
        return -1;

    if (CapaChkIn(lists, run.dataRootName, typeForm, cpu, run.capaStyle) == -1)
        return -1;

    // The result stays 1 and *capaIdx is left as it was: 0 in the start-up form, the caller's own
    // value elsewhere.
    if (!capaKnown || !areaKnown) {
        // The drive told no capacity: the link failed, not the drive.
        if (run.startupForm)
            IdentificationLinkFailureBox(failedReads, run.placement);
        return found;
    }

    // The start-up form and a file run need the full count to tell one match from several; the
    // other drive runs take the first match.
    const bool stopAtFirst = run.source == IdFromDrive && !run.startupForm;
    // An area number that the type does not name must not narrow the search, while a named one
    // that the file lacks is compared as 0.
    const CapacityMatch match = MatchCapacity(
        lists, capaValue, areaNamed ? std::optional<qint16>(areaValue) : std::nullopt, stopAtFirst);
    if (match.first >= 0)
        *capaIdx = match.first;
    // With two matches the start-up form keeps the first index and warns, while a file run gives
    // up the choice and sets -1.
    if (run.startupForm) {
        if (match.count != 1)
            capacityWarning(run);
    } else if (run.source == IdFromFile && match.count > 1) {
        *capaIdx = -1;
    }
    return found;
}

CapacityMatch MatchCapacity(const CatalogueLists &lists, qint16 capaValue, std::optional<qint16> areaValue,
                            bool stopAtFirst)
{
    // Numbers are compared as texts, so a catalogue item matches only in plain decimal form: 5
    // finds "5" but not "05".
    const QString capaText = QString::number(capaValue);
    const QString areaText = areaValue ? QString::number(*areaValue) : QString();
    CapacityMatch match;
    for (int c = 0; c < lists.I_CapaNo.size(); ++c) {
        if (lists.I_CapaNo[c] != capaText)
            continue;
        // I_CapaArea runs parallel to I_CapaNo; an item it lacks reads as empty and matches no
        // area value.
        if (areaValue && lists.I_CapaArea.value(c) != areaText)
            continue;
        ++match.count;
        if (match.first < 0)
            match.first = c;
        if (stopAtFirst)
            break;
    }
    return match;
}

// Call this before CpuFormSetIn runs for another type, or the CPU index picks an item of the wrong
// list. A result of 0 can still yield a type, since past the -1 test only the indexes decide.
IdentifiedDrive IdentifiedIn(const CatalogueLists &lists, int result, int typeIdx, int capaIdx, int cpuIdx)
{
    IdentifiedDrive d;
    if (result == -1)
        return d;
    const QString minusOne = QStringLiteral("-1");
    d.TypeNo = d.AreaNo = d.CpuNo = d.CapaNo = minusOne;
    if (typeIdx >= 0) {
        d.TypeFound = true;
        d.TypeForm = lists.I_TypeForm.value(typeIdx);
        d.TypeNo = lists.I_TypeNo.value(typeIdx);
        d.AreaNo = lists.I_AreaNo.value(typeIdx);
    }
    if (cpuIdx >= 0) {
        d.CpuFound = true;
        d.CpuForm = lists.I_CpuForm.value(cpuIdx);
        d.CpuNo = lists.I_CpuNo.value(cpuIdx);
    }
    if (capaIdx >= 0) {
        d.CapaFound = true;
        d.CapaForm = lists.I_CapaForm.value(capaIdx);
        d.CapaNo = lists.I_CapaNo.value(capaIdx);
        d.CapaArea = lists.I_CapaArea.value(capaIdx);
    }
    return d;
}

QString IdentityText(const IdentifiedDrive &found)
{
    // With nothing found the whole text is "Err.Err. (Err.)".
    const auto shown = [](bool isFound, const QString &form) { return isFound ? form : kNotIdentified; };
    return shown(found.TypeFound, found.TypeForm) + shown(found.CapaFound, found.CapaForm) + QStringLiteral(" (") +
           shown(found.CpuFound, found.CpuForm) + u')';
}

// Type, CPU and capacity are judged independently and give at most one reason each, so the list
// holds none to three numbers.
DriveCheckVerdict CompareIdentity(const inverter &inv, const IdentifiedDrive &found, bool checkCpuVersion)
{
    DriveCheckVerdict v;
    if (!found.TypeFound)
        v.reasons.append(76);
    else if (inv.TypeNo != found.TypeNo || inv.AreaNo != found.AreaNo)
        v.reasons.append(74);
    else
        v.TypeCheck = true;

    // A CPU that was not found is a reason even with the version check off. With the check on,
    // CpuDiffers can be set as well, because the number then held is "-1" or empty, but the reason
    // stays 107.
    v.CpuDiffers = checkCpuVersion && inv.CpuNo != found.CpuNo;
    if (!found.CpuFound)
        v.reasons.append(107);
    else if (v.CpuDiffers)
        v.reasons.append(106);

    if (!found.CapaFound)
        v.reasons.append(77);
    else if (inv.CapaNo != found.CapaNo || inv.CapaArea != found.CapaArea)
        v.reasons.append(75);
    else
        v.FormCheck = true;
    return v;
}

bool TypeChanged(const inverter &inv, const IdentifiedDrive &found, bool checkCpuVersion)
{
    // Works on the labels, where CompareIdentity works on the numbers. A part not found is
    // compared as an empty text; for the CPU this matters only with the version check on.
    const QString type = found.TypeFound ? found.TypeForm : QString();
    const QString cpu = found.CpuFound ? found.CpuForm : QString();
    return inv.TypeForm != type || (checkCpuVersion && inv.CpuVer != cpu);
}

bool CheckCpuVersion()
{
    // The answer follows the type and CPU version of Model.CurrentInverter, so ask again after the
    // model changes.
    const inverter &inv = Model.CurrentInverter;
    QString value;
    GetXmlPara(QStringLiteral("CHECK_CPU_VER"), inv.TypeForm, inv.CpuVer, &value);
    return value == QLatin1String("1");
}

} // namespace qvl
