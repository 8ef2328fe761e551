#include "identify/DriveIdentity.h"

#include "state/QVL_EnvOp.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeXmlFile.h"
#include "platform/MessageService.h"

namespace qvl {

DriveCheckWindows DriveCheckUi;

namespace {

const QString kNotIdentified = QStringLiteral("Err.");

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

// How one identification run reads its values and reports its failures.
struct IdentifyRun {
    CatalogueLists &lists;
    QString dataRootName;
    int source = IdFromDrive;
    IdDriveReader read;
    bool startupForm = false;
    QString routine;
    CapaListStyle capaStyle;
    Placement placement = Placement::mainWindow();

    // A failure that ends the run with -1; `parse`: the parser rejected a type.xml.
    void fail(const QString &text, bool parse = false) const
    {
        if (!parse)
            showMessage(text, routine, MsgIcon::Error, MsgButtons::Ok, placement);
        else if (startupForm)
            showMessage(text, boxCaption(), MsgIcon::Error, MsgButtons::Ok, placement);
        else
            showMessage(Msg(112), boxCaption(), MsgIcon::Warning, MsgButtons::Ok, placement);
    }

    // The start-up form's warning when the capacity is not told by one match.
    void capacityWarning() const
    {
        showMessage(LangMessageByKey(136, QStringLiteral("Type, Capa. cannot identify. Check the connected Type, "
                                                         "Capa. and select it.")),
                    boxCaption(), MsgIcon::Warning, MsgButtons::Ok, placement);
    }

    // One value, from the drive or from the file lists. False (after the
    // failure box) for a file value that is no whole number.
    bool fetch(const QString &comNo, qint16 *value, quint8 *readError) const
    {
        *value = 0;
        if (source == IdFromDrive) {
            qint16 v = 0;
            const bool ok = read && read(comNo, &v);
            *value = ok ? v : 0;
            *readError = ok ? IdReadOk : IdReadFailed;
            return true;
        }
        const QStringList &numbers = MainData.ParaNoList;
        const QStringList &values = MainData.ParaValueList;
        qsizetype at = -1;
        for (qsizetype k = 0; k < numbers.size() && at < 0; ++k)
            if (numbers[k].compare(comNo, Qt::CaseInsensitive) == 0)
                at = k;
        const QString text = at >= 0 && at < values.size() ? values[at] : QString();
        if (text.isEmpty()) {
            *readError = IdNotInFile;
            return true;
        }
        int v = 0;
        if (!wholeNumber(text, &v)) {
            fail(QStringLiteral("'%1' is not a valid integer value").arg(text));
            return false;
        }
        *value = static_cast<qint16>(v);
        *readError = IdReadOk;
        return true;
    }
};

// A capacity query's failure, reported by the run.
bool queryFailed(const IdentifyRun &run, const XmlQueryError &e)
{
    if (e.kind == XmlQueryError::None)
        return false;
    run.fail(e.text, e.kind == XmlQueryError::Parse);
    return true;
}

int identify(const IdentifyRun &run, int *typeIdx, int *capaIdx, int *cpuIdx)
{
    CatalogueLists &lists = run.lists;
    if (run.startupForm)
        *typeIdx = *capaIdx = *cpuIdx = 0;

    QList<typeXmlInf> cache;
    int found = 0;
    const QStringList typeForms = lists.I_TypeForm;
    for (int i = 0; i < typeForms.size() && !found; ++i) {
        CpuFormSetIn(lists, typeForms[i]);
        const QStringList cpus = lists.I_CpuForm;
        for (int k = 0; k < cpus.size() && !found; ++k) {
            const TypeXmlLoad load =
                loadTypeXml(run.dataRootName, lookupTypeFolder(lists, typeForms[i], cpus[k]));
            switch (load.status) {
            case TypeXmlLoad::Missing:
                return -1;
            case TypeXmlLoad::ParseError:
                run.fail(load.parseErrorText(), true);
                return -1;
            case TypeXmlLoad::ReadError:
                run.fail(load.path + QStringLiteral(": ") + load.error);
                return -1;
            case TypeXmlLoad::Ok:
                break;
            }

            int count = 0;
            int matches = 0;
            bool typeOk = true;
            bool areaOk = true;
            for (const QDomElement &group : childElements(load.doc.documentElement())) {
                if (group.tagName() != QLatin1String("Type"))
                    continue;
                if (!group.hasAttribute(QStringLiteral("Name"))) {
                    run.fail(missingAttributeText(QStringLiteral("Name"), group, load.path));
                    return -1;
                }
                for (const QDomElement &e : childElements(group)) {
                    if (!e.hasAttribute(QStringLiteral("Property"))) {
                        run.fail(missingAttributeText(QStringLiteral("Property"), e, load.path));
                        return -1;
                    }
                    const QString property = e.attribute(QStringLiteral("Property"));
                    if (e.tagName() != QLatin1String("ParaNo") || !identificationProperties().contains(property))
                        continue;
                    ++count;
                    if (!e.hasAttribute(QStringLiteral("Value"))) {
                        run.fail(missingAttributeText(QStringLiteral("Value"), e, load.path));
                        return -1;
                    }
                    const QString comNo = elementText(e);
                    if (comNo.isEmpty()) {
                        run.fail(QStringLiteral("%1: the element \"%2\" in line %3 names no number.")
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
                        if (!run.fetch(comNo, &entry.Value, &entry.ReadFailed))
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
    CpuFormSetIn(lists, typeForm);
    const QString cpu = lists.I_CpuForm.value(*cpuIdx);

    // A capacity value: from the drive (not cached), or the file lists.
    const auto capacityValue = [&run](const QString &comNo, qint16 *value, bool *known) {
        quint8 readError = IdReadOk;
        if (!run.fetch(comNo, value, &readError))
            return false;
        // A drive that did not answer tells no capacity; a number the file
        // lacks counts as 0.
        *known = readError != IdReadFailed;
        return true;
    };

    XmlQueryError error;
    const QString driveNo = CapaParaNoIn(lists, run.dataRootName, typeForm, cpu, 1, &error);
    if (queryFailed(run, error))
        return -1;
    qint16 capaValue = 0;
    bool capaKnown = true;
    if (!driveNo.isEmpty() && !capacityValue(driveNo, &capaValue, &capaKnown))
        return -1;

    const QString areaNo = CapaParaNoIn(lists, run.dataRootName, typeForm, cpu, 3, &error);
    if (queryFailed(run, error))
        return -1;
    qint16 areaValue = 0;
    bool areaKnown = true;
    if (!areaNo.isEmpty() && !capacityValue(areaNo, &areaValue, &areaKnown))
        return -1;

    if (CapaChkIn(lists, run.dataRootName, typeForm, cpu, run.capaStyle) == -1)
        return -1;

    if (!capaKnown || !areaKnown) {
        if (run.startupForm)
            run.capacityWarning();
        return found;
    }

    const QString capaText = QString::number(capaValue);
    const QString areaText = QString::number(areaValue);
    int matchCount = 0;
    int first = -1;
    for (int c = 0; c < lists.I_CapaNo.size(); ++c) {
        if (lists.I_CapaNo[c] != capaText)
            continue;
        if (!areaNo.isEmpty() && lists.I_CapaArea.value(c) != areaText)
            continue;
        ++matchCount;
        if (first < 0)
            first = c;
        if (run.source == IdFromDrive && !run.startupForm)
            break;
    }
    if (first >= 0)
        *capaIdx = first;
    if (run.startupForm) {
        if (matchCount != 1)
            run.capacityWarning();
    } else if (run.source == IdFromFile && matchCount > 1) {
        *capaIdx = -1;
    }
    return found;
}

bool readFromLink(const QString &comNo, qint16 *value)
{
    const quint32 v = TransactCommNo(comNo, QString(), Link.CommError, RSset.ProtocolGr1 != 0 ? 1 : 0,
                                     QStringLiteral("R"));
    *value = static_cast<qint16>(v & 0xFFFF);
    return Link.CommError == 0;
}

// CHECK_CPU_VER of the current type; empty (also absent) counts as "0".
QString cpuCheckFlag()
{
    const inverter &inv = Model.CurrentInverter;
    QString value;
    GetXmlPara(QStringLiteral("CHECK_CPU_VER"), inv.TypeForm, inv.CpuVer, &value);
    return value.isEmpty() ? QStringLiteral("0") : value;
}

void rescanCatalogue()
{
    I_TypeFormSet();
    I_TypeNoSet();
}

void warningBox(const QString &text, MsgButtons buttons, int *answer = nullptr)
{
    const int a = showMessage(text, boxCaption(), MsgIcon::Warning, buttons, Placement::mainWindow());
    if (answer)
        *answer = a;
}

} // namespace

int XmlValueMatch(const QString &expected, qint16 value, quint8 readError)
{
    if (expected.toUpper() == QLatin1String("ERR"))
        return readError != IdReadOk ? 1 : 0;
    if (readError == IdReadFailed)
        return 0;

    const bool comma = expected.contains(u',');
    const bool dash = expected.contains(u'-');
    if (comma && dash)
        return 0;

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

    const QStringList pieces = comma ? expected.split(u',') : QStringList{expected};
    for (const QString &piece : pieces) {
        int n = 0;
        if (!wholeNumber(piece, &n))
            continue;
        if (static_cast<qint16>(n) == value)
            return 1;
    }
    return 0;
}

int TypeXmlCheck(int *typeIdx, int *capaIdx, int *cpuIdx, int source)
{
    if (MainData.TypeFolderList.isEmpty())
        TypeFolderRead();
    IdentifyRun run{MainData,
                    MainData.DataRootName,
                    source,
                    readFromLink,
                    false,
                    QStringLiteral("TMain::TypeXmlCheck"),
                    mainCapaListStyle()};
    return identify(run, typeIdx, capaIdx, cpuIdx);
}

int StartupTypeXmlCheck(CatalogueLists &lists, const QString &dataRootName, const CapaListStyle &capaStyle,
                        const IdDriveReader &read, int *typeIdx, int *capaIdx, int *cpuIdx, const Placement &placement)
{
    IdentifyRun run{lists,     dataRootName, IdFromDrive, read, true, QStringLiteral("Ttype::TypeXmlCheck"),
                    capaStyle, placement};
    return identify(run, typeIdx, capaIdx, cpuIdx);
}

void DriveTypeCheck()
{
    const inverter &inv = Model.CurrentInverter;
    const QString cpuFlag = cpuCheckFlag();
    MainData.TypeCheck = false;
    MainData.FormCheck = false;
    MainData.CPUCheck = false;
    rescanCatalogue();

    int typeIdx = -1;
    int capaIdx = -1;
    int cpuIdx = -1;
    const int r = TypeXmlCheck(&typeIdx, &capaIdx, &cpuIdx, IdFromDrive);

    QString typeText = kNotIdentified, cpuText = kNotIdentified, capaText = kNotIdentified;
    QString typeNo, areaNo, cpuNo, capaNo, capaArea;
    if (r != -1) {
        const QString minusOne = QStringLiteral("-1");
        typeNo = areaNo = cpuNo = capaNo = minusOne;
        if (typeIdx >= 0) {
            typeText = MainData.I_TypeForm.value(typeIdx);
            typeNo = MainData.I_TypeNo.value(typeIdx);
            areaNo = MainData.I_AreaNo.value(typeIdx);
        }
        if (cpuIdx >= 0) {
            cpuText = MainData.I_CpuForm.value(cpuIdx);
            cpuNo = MainData.I_CpuNo.value(cpuIdx);
        }
        if (capaIdx >= 0) {
            capaText = MainData.I_CapaForm.value(capaIdx);
            capaNo = MainData.I_CapaNo.value(capaIdx);
            capaArea = MainData.I_CapaArea.value(capaIdx);
        }
    }

    QStringList reasons;
    if (typeText == kNotIdentified)
        reasons.append(Msg(76));
    else if (inv.TypeNo != typeNo || inv.AreaNo != areaNo)
        reasons.append(Msg(74));
    else
        MainData.TypeCheck = true;

    const bool cpuDiffers = cpuFlag == QLatin1String("1") && inv.CpuNo != cpuNo;
    if (cpuText == kNotIdentified)
        reasons.append(Msg(107));
    else if (cpuDiffers)
        reasons.append(Msg(106));

    if (capaText == kNotIdentified)
        reasons.append(Msg(77));
    else if (inv.CapaNo != capaNo || inv.CapaArea != capaArea)
        reasons.append(Msg(75));
    else
        MainData.FormCheck = true;

    if (reasons.isEmpty() || !QVLOption.TypCapChk.Checked())
        return;

    const QString identity = typeText + capaText + QStringLiteral(" (") + cpuText + QStringLiteral(")\n");
    const QString head = Msg(78) + identity + u'\n';
    if ((cpuDiffers && reasons.size() == 1) || Model.WorkMode == 2) {
        QString text = head;
        for (const QString &reason : std::as_const(reasons))
            text += reason + u'\n';
        warningBox(text, MsgButtons::Ok);
        return;
    }
    int answer = IdCancel;
    warningBox(head + Msg(108) + QStringLiteral("\n\n") + Msg(109), MsgButtons::OkCancel, &answer);
    if (answer == IdOk) {
        if (DriveCheckUi.ShowOptionsDialog)
            DriveCheckUi.ShowOptionsDialog();
        CheckCommunication();
    } else {
        MainData.ComCancel = true;
    }
}

int TypeChangeCheck()
{
    const inverter &inv = Model.CurrentInverter;
    const QString cpuFlag = cpuCheckFlag();
    rescanCatalogue();
    int typeIdx = -1;
    int capaIdx = -1;
    int cpuIdx = -1;
    const int r = TypeXmlCheck(&typeIdx, &capaIdx, &cpuIdx, IdFromDrive);

    QString detectedType, detectedCpu;
    if (r != -1) {
        if (typeIdx >= 0)
            detectedType = MainData.I_TypeForm.value(typeIdx);
        if (cpuIdx >= 0)
            detectedCpu = MainData.I_CpuForm.value(cpuIdx);
    }
    const bool changed =
        inv.TypeForm != detectedType || (cpuFlag == QLatin1String("1") && inv.CpuVer != detectedCpu);
    if (!changed)
        return 0;
    warningBox(Msg(128) + u'\n' + Msg(129), MsgButtons::Ok);
    return 1;
}

} // namespace qvl
