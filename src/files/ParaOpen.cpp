/*
 * Turns an opened parameter file into a plan and, for the text layouts, carries that plan out.
 * RecogniseParaFile names the kind, then PlanTextFileOpen or PlanWriterUnitOpen compares the drive
 * the file names with Model.CurrentInverter. The result of that comparison picks a question, and
 * AskIdentity writes the user's answer into the plan's switches. Planning loads no parameter value
 * and only notes a wanted change of drive type in switchType, but it does replace
 * MainData.ParaNoList and ParaValueList when identification numbers are read. LoadPlannedValues
 * needs the finished plan together with the same lines, since firstDataLine counts into them.
 */
#include "files/ParaOpen.h"

#include "files/DriveTypeSwitch.h"
#include "files/KeypadFile.h"
#include "files/PclFile.h"
#include "identify/DriveIdentity.h"
#include "model/AulTimeUnitValues.h"
#include "model/CapacityRules.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/WaitCursor.h"

namespace qvl {

namespace {

// A "###" header with this capacity form leaves the drive to be found from the identification
// parameters among the data lines.
const QString kCapacityFromIdentity = QStringLiteral("-xxxxP");

void warn(const QString &text)
{
    showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::Ok);
}

// The three flags name the switches that the answer No turns off; they have no effect on Yes, OK
// or Cancel.
IdentityQuestion question(int message, QList<int> second, MsgButtons buttons, bool capacity = false,
                          bool cpu = false, bool revision = false)
{
    IdentityQuestion q;
    q.message = message;
    q.secondLines = std::move(second);
    q.buttons = buttons;
    q.noOffCapacity = capacity;
    q.noOffCpu = cpu;
    q.noOffRevision = revision;
    return q;
}

// The question of a file of another type: OK switches, Cancel stops.
IdentityQuestion otherType(int message)
{
    return question(message, {152, 13}, MsgButtons::OkCancel);
}

} // namespace

OpenedKind RecogniseParaFile(const QString &fileName, const QStringList &lines)
{
    // value(3) gives an empty string for a file of fewer than four lines, so a short file needs no
    // test of its size.
    const bool createdBy = lines.value(3).contains(QLatin1String("Created By"));
    QString base;
    QString capacity;
    // The name is tried before the contents, except for a file with the "Created By" line, which
    // is not taken for a keypad file whatever it is called.
    if (!createdBy && KeypadNameParts(fileName, &base, &capacity))
        return OpenedKind::Keypad;
    switch (ParaFileLayoutOf(lines)) {
    case ParaFileLayout::ThreeHash: return OpenedKind::ThreeHash;
    case ParaFileLayout::TwoHash: return OpenedKind::TwoHash;
    case ParaFileLayout::OneHash: return OpenedKind::OneHash;
    case ParaFileLayout::Unknown: break;
    }
    return createdBy ? OpenedKind::WriterUnit : OpenedKind::ParameterList;
}

// The first difference found decides, so the order of the tests matters: a later test may rely on
// the earlier ones having passed. An empty question means that nothing differs that needs asking.
// Example: with T and A true and K, P and C false, message 10 is asked, and No turns off both the
// capacity and the CPU switch.
IdentityQuestion ThreeHashQuestion(const IdentityFacts &f)
{
    constexpr MsgButtons ync = MsgButtons::YesNoCancel;
    if (!f.T)
        return otherType(144);
    if (!f.A)
        return otherType(151);
    // Without the CPU version check a differing CPU can still be loaded by answering No, and a
    // differing revision is not asked about at all.
    if (!f.K) {
        if (f.P && !f.C)
            return question(10, {154, 12, 13}, ync, true);
        if (!f.P && !f.C)
            return question(10, {154, 12, 13}, ync, true, true);
        if (!f.P)
            return question(14, {154, 153, 13}, ync, false, true);
        return {};
    }
    // With the check on, a differing CPU is treated like another type: the user can switch or
    // cancel, but not load with the CPU switch off.
    if (!f.P)
        return otherType(144);
    if (!f.R && f.C)
        return question(143, {154, 153, 13}, ync, false, false, true);
    // C is false here, because the case before took the files whose capacity agrees; No therefore
    // turns off the capacity as well as the revision.
    if (!f.R)
        return question(142, {154, 12, 13}, ync, true, false, true);
    if (!f.C)
        return question(142, {154, 12, 13}, ync, true);
    return {};
}

// Follows the branch of ThreeHashQuestion without the CPU version check; A, K and R are not looked
// at, and PlanWriterUnitOpen does not set them.
IdentityQuestion WriterUnitQuestion(const IdentityFacts &f)
{
    constexpr MsgButtons ync = MsgButtons::YesNoCancel;
    if (!f.T)
        return otherType(144);
    if (!f.C && f.P)
        return question(10, {154, 12, 13}, ync, true);
    if (!f.C)
        return question(10, {154, 12, 13}, ync, true, true);
    if (!f.P)
        return question(14, {154, 153, 13}, ync, false, true);
    return {};
}

// Compares by header text or, when the header leaves the capacity open, by the numbers
// TypeXmlCheck finds. Each index it gives is checked against its own list, and one out of range
// falls back to the header text for that part alone.
IdentityFacts ThreeHashIdentity(const ParaFileHeader &header, const QStringList &dataLines)
{
    IdentityFacts f;
    const inverter &inv = Model.CurrentInverter;
    // The two lists are refilled in step, so that entry n of one belongs to entry n of the other.
    // This has to be done before TypeXmlCheck, which is asked to identify the drive from the
    // file's values.
    MainData.ParaNoList.clear();
    MainData.ParaValueList.clear();
    QStringList fields;
    for (const QString &line : dataLines) {
        SplitCsvLine(line, fields);
        MainData.ParaNoList.append(CsvField(fields, 1));
        MainData.ParaValueList.append(CsvField(fields, 2));
    }
    QString check;
    GetXmlPara(QStringLiteral("CHECK_CPU_VER"), inv.TypeForm, inv.CpuVer, &check);
    f.K = check == QLatin1String("1");
    I_TypeFormSet();
    I_TypeNoSet();

    f.fileType = header.typeForm;
    f.fileCapa = header.capaForm;
    f.fileCpu = header.cpuVer;
    const bool typeLine = header.typeForm == inv.TypeForm;
    const bool capaLine = header.capaForm == inv.CapaForm;
    const bool cpuLine = header.cpuVer == inv.CpuVer;
    int t = -1;
    int c = -1;
    int p = -1;
    // TypeXmlCheck runs only for a "-xxxxP" header; with any other capacity form the three header
    // lines are compared as they stand.
    if (header.capaForm != kCapacityFromIdentity || TypeXmlCheck(&t, &c, &p, IdFromFile) == -1) {
        f.T = typeLine;
        f.C = capaLine;
        f.P = cpuLine;
        return f;
    }
    const TMainData &m = MainData;
    if (t < 0 || t >= m.I_TypeForm.size()) {
        f.T = typeLine;
    } else {
        f.fileType = m.I_TypeForm[t];
        f.T = inv.TypeNo == m.I_TypeNo.value(t);
        f.A = inv.AreaNo == m.I_AreaNo.value(t);
    }
    if (p < 0 || p >= m.I_CpuForm.size()) {
        f.P = cpuLine;
    } else {
        f.fileCpu = m.I_CpuForm[p];
        f.P = inv.CpuNo == m.I_CpuNo.value(p);
        f.R = inv.CpuRev == m.I_CpuRev.value(p);
    }
    if (c < 0 || c >= m.I_CapaForm.size()) {
        f.C = capaLine;
    } else {
        f.fileCapa = m.I_CapaForm[c];
        // Both the number and the area must agree for the capacity to count as the same.
        f.C = inv.CapaNo == m.I_CapaNo.value(c) && inv.CapaArea == m.I_CapaArea.value(c);
    }
    return f;
}

// Sets proceed, and either switchType or the three load switches, from the answer. Message 0 goes
// on without a box.
void AskIdentity(const IdentityQuestion &q, const IdentityFacts &f, OpenPlan *plan)
{
    plan->proceed = true;
    if (q.message == 0)
        return;
    QStringList second;
    for (int n : q.secondLines)
        second << Msg(n);
    const QString text = Msg(q.message) + u'\n' + QStringLiteral("* ") + f.fileType + f.fileCapa +
                         QStringLiteral(" (") + f.fileCpu + QStringLiteral(") ") + QStringLiteral("\n\n") +
                         second.join(u'\n');
    const int answer = showMessage(text, boxCaption(), MsgIcon::Warning, q.buttons);
    if (answer == IdYes || answer == IdOk) {
        plan->switchType = true;
    } else if (answer == IdNo && q.buttons == MsgButtons::YesNoCancel) {
        // The switches are only ever turned off here: one that is already off stays off, and one
        // the question does not name keeps its value.
        plan->capacity = plan->capacity && !q.noOffCapacity;
        plan->cpu = plan->cpu && !q.noOffCpu;
        plan->revision = plan->revision && !q.noOffRevision;
    } else {
        // Cancel ends here, and so does any other answer that is not Yes, OK or an offered No.
        plan->proceed = false;
    }
}

// proceed is set to true only once every test and question has been passed; a return before that
// leaves it as OpenPlan starts it.
OpenPlan PlanTextFileOpen(OpenedKind kind, const QStringList &lines)
{
    OpenPlan plan;
    plan.kind = kind;
    const inverter &inv = Model.CurrentInverter;

    if (kind == OpenedKind::ParameterList) {
        if (!PclCheck(lines))
            return plan;
        plan.fileType = PclTypeBase(lines);
        plan.firstDataLine = kPclFirstDataLine;
        plan.proceed = true;
        return plan;
    }
    if (kind != OpenedKind::ThreeHash && kind != OpenedKind::TwoHash && kind != OpenedKind::OneHash)
        return plan;

    plan.header = ReadParaFileHeader(lines);
    if (!plan.header.valid()) {
        warn(Msg(67) + u'\n' + plan.header.error);
        return plan;
    }
    const ParaFileHeader &h = plan.header;
    plan.firstDataLine = h.firstDataLine;
    plan.fileType = h.typeForm;
    plan.fileCapa = h.capaForm;

    if (kind == OpenedKind::ThreeHash) {
        // The numbers of the CPU and revision parameters are kept in the plan because
        // LoadPlannedValues must spare those rows when their switches are off.
        GetXmlPara(QStringLiteral("CPU"), inv.TypeForm, inv.CpuVer, nullptr, &plan.cpuNo);
        GetXmlPara(QStringLiteral("CPUrev"), inv.TypeForm, inv.CpuVer, nullptr, &plan.cpuRevNo);
        // No notes are collected here; LoadPlannedValues goes through the same lines again and
        // gathers them then, so they are not reported twice.
        const IdentityFacts f = ThreeHashIdentity(h, ParaDataLines(lines, h.firstDataLine));
        plan.fileType = f.fileType;
        plan.fileCapa = f.fileCapa;
        plan.fileCpu = f.fileCpu;
        AskIdentity(ThreeHashQuestion(f), f, &plan);
        return plan;
    }

    // "##" and "#": no switch of drive type is offered.
    if (h.typeForm != inv.TypeForm) {
        warn(Msg(9) + u'\n' + h.typeForm + h.capaForm + u' ' + Msg(86));
        return plan;
    }
    // Only a "##" file is asked about its capacity; a "#" file goes on with the capacity switch as
    // it is.
    if (kind == OpenedKind::TwoHash && h.capaForm != inv.CapaForm) {
        const QString text = Msg(10) + u'\n' + QStringLiteral("* ") + h.typeForm + h.capaForm + u' ' + Msg(87) +
                             QStringLiteral("\n\n") + Msg(11) + u'\n' + Msg(12) + u'\n' + Msg(13);
        // Shown where the system puts it.
        const int answer = showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::YesNoCancel, Placement());
        if (answer == IdNo)
            plan.capacity = false;
        else if (answer != IdYes)
            return plan;
    }
    plan.proceed = true;
    return plan;
}

// Fills `items` for the caller once the checksum question is passed, even if the plan then does
// not proceed. The file has no header to fall back on, so its identification values alone decide
// which drive it belongs to.
OpenPlan PlanWriterUnitOpen(const QStringList &lines, const QByteArray &bytes, WriterCfgItems *items)
{
    OpenPlan plan;
    plan.kind = OpenedKind::WriterUnit;
    const QString kMain = QStringLiteral("Main");
    if (!WriterCfgChecksumMatches(bytes)) {
        const QString text = LangText(kMain, QStringLiteral("CfgChecksum"),
                                      QStringLiteral("The checksum of this configuration file does not match its "
                                                     "contents: the file may have been changed or damaged.")) +
                             QStringLiteral("\n\n") +
                             LangText(kMain, QStringLiteral("CfgLoadAnyway"), QStringLiteral("Load it all the same?"));
        if (showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::OkCancel) != IdOk)
            return plan;
    }
    *items = ReadWriterCfgItems(lines);
    if (!items->ok()) {
        warn(Msg(67) + u'\n' + items->error);
        return plan;
    }
    // The identification values must be in MainData before TypeXmlCheck is called with IdFromFile.
    MainData.ParaNoList = items->CFG_CNum;
    MainData.ParaValueList = items->CFG_Val;
    I_TypeFormSet();
    I_TypeNoSet();

    // What the file's identification values name; "Err." where they name nothing.
    const QString err = QStringLiteral("Err.");
    IdentityFacts f;
    f.fileType = f.fileCapa = f.fileCpu = err;
    int t = -1;
    int c = -1;
    int p = -1;
    const TMainData &m = MainData;
    const inverter &inv = Model.CurrentInverter;
    if (TypeXmlCheck(&t, &c, &p, IdFromFile) == -1 || t < 0 || t >= m.I_TypeForm.size()) {
        // There is no type to compare with or to switch to.
        warn(LangText(kMain, QStringLiteral("CfgUnidentified"),
                      QStringLiteral("The drive of this configuration file cannot be identified from its "
                                     "identification values. The file is not opened.")));
        return plan;
    }
    f.fileType = m.I_TypeForm[t];
    f.T = inv.TypeNo == m.I_TypeNo.value(t);
    if (p < 0 || p >= m.I_CpuForm.size()) {
        // A CPU that cannot be identified counts as different, so the user is asked; the capacity
        // is treated the same way below.
        f.P = false;
    } else {
        f.fileCpu = m.I_CpuForm[p];
        f.P = inv.CpuNo == m.I_CpuNo.value(p);
    }
    if (c < 0 || c >= m.I_CapaForm.size()) {
        f.C = false;
    } else {
        f.fileCapa = m.I_CapaForm[c];
        f.C = inv.CapaNo == m.I_CapaNo.value(c) && inv.CapaArea == m.I_CapaArea.value(c);
    }
    plan.fileType = f.fileType;
    plan.fileCapa = f.fileCapa;
    plan.fileCpu = f.fileCpu;
    AskIdentity(WriterUnitQuestion(f), f, &plan);
    // "Err." still standing in either text means there is no complete drive to switch to.
    // Answering No is not affected, since that loads into the current drive.
    if (plan.proceed && plan.switchType && (f.fileCapa == err || f.fileCpu == err)) {
        warn(LangText(kMain, QStringLiteral("CfgNoSwitch"),
                      QStringLiteral("The capacity or CPU version of this configuration file cannot be identified: "
                                     "the program cannot switch to its drive type.")));
        plan.proceed = false;
    }
    return plan;
}

// Returns false when the user cancelled. The parameter set is then not as it was before: the lines
// read up to that point stay loaded, and `refused` is filled in either case. Both output pointers
// may be null.
bool LoadPlannedValues(const OpenPlan &plan, const QStringList &lines, QStringList *refused, QStringList *notes)
{
    WaitCursor wait;
    const QStringList data =
        ParaDataLines(lines, plan.firstDataLine, plan.kind == OpenedKind::ParameterList, notes);
    QStringList keep;
    // Numbers in `keep` are both skipped in the file and left out of the reset, so these rows hold
    // the current drive's values.
    if (!plan.cpu && !plan.cpuNo.isEmpty())
        keep << plan.cpuNo;
    if (!plan.revision && !plan.cpuRevNo.isEmpty())
        keep << plan.cpuRevNo;
    // Must come before options.blindCount is taken from the model. A "#" file or a parameter list
    // gives no count, and the program's own stays in effect.
    if (plan.header.blindCount)
        Model.BlindCount = *plan.header.blindCount;

    // The reset and the lines in one change of values: the rules of the
    // multi-rating (after its substitute) and the time unit the file gives
    // apply once, and keep the file's own values of the rows they govern.
    ParaLoadOptions options;
    options.resetToShipment = true;
    options.blindCount = Model.BlindCount;
    options.skipNumbers = keep;
    if (!plan.capacity) {
        // Unlike skipNumbers, these numbers are not spared by the reset: their rows go to the
        // shipment value and the file's lines for them are passed over.
        options.skipCapacityNumbers = MainData.CapPara + MainData.CapParaR;
        // The multi-rating and time unit are loaded all the same.
        for (const QString &no : CurrentSettingNumbers())
            options.skipCapacityNumbers.removeIf(
                [&no](const QString &n) { return n.compare(no, Qt::CaseInsensitive) == 0; });
        // Since the multi-rating is loaded although the capacity is not, its number is passed on
        // so that a value the current capacity does not allow gets replaced.
        options.aulComNo = CurrentTypeParaNo(QStringLiteral("AUL"));
    }
    const ParaLoadResult result = LoadParaDataLines(data, options);
    if (refused)
        *refused = result.refused;
    return !result.cancelled;
}

} // namespace qvl
