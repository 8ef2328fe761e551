/*
 * Loads the remote keypad's binary records into the current parameter set and builds such records
 * from it. Opening starts with the file name, which gives type base and capacity; the region
 * record then completes the type, the user settles a differing capacity, and the records pass
 * through the value store inside one ParameterChange. Saving walks the table rows into 16-bit
 * records and writes them only when the whole build succeeded. Both ways work on the shared Model,
 * and the name reading depends on MainData.I_TypeBase being filled.
 */
#include "files/KeypadFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "files/ParaFile.h"
#include "files/WriterUnitFile.h"
#include "model/AulTimeUnitValues.h"
#include "model/CapacityRules.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "state/AppState.h"

namespace qvl {

namespace {

constexpr int kRecordSize = 4;
constexpr quint16 kRegionNumber = 0x0099;
constexpr int kMaxNameNumber = 99;
const QString kZero = QStringLiteral("0");

// Padded and in upper case, so 0x99 becomes "0099": the form in which numbers are looked up in the
// table and in the capacity set.
QString hex4(quint16 value)
{
    return QString::number(value, 16).toUpper().rightJustified(4, u'0');
}

// `index` counts parameters from 0, while the grids hold parameter `index` in row index + 1.
void setValue(int index, qint64 value)
{
    StringGrid &up = Model.Parameters->UPara;
    StoreValue(index, QString::number(value));
    // A value replaced: no longer one that a transfer failed to read.
    up.Cells(UP::CommErrIndex, index + 1) = QStringLiteral("0");
    UpdateChangedFlag(Model.Parameters->ParaDat.Cells(PD::ComNo, index + 1), static_cast<double>(value));
}

} // namespace

QList<KeypadRecord> KeypadRecords(const QByteArray &bytes)
{
    QList<KeypadRecord> records;
    records.reserve(bytes.size() / kRecordSize);
    const auto *b = reinterpret_cast<const quint8 *>(bytes.constData());
    // The bound stops before an incomplete record: 10 bytes give two records and the last 2 bytes
    // are never read.
    for (qsizetype at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        KeypadRecord r;
        // The bytes are read unsigned, because a signed byte from 0x80 up would fill the high bits
        // when it is widened and spoil the number.
        r.number = static_cast<quint16>(b[at] << 8 | b[at + 1]);
        r.value = static_cast<quint16>(b[at + 2] << 8 | b[at + 3]);
        records.append(r);
    }
    return records;
}

QString KeypadRegion(const QList<KeypadRecord> &records)
{
    static const char *const regions[] = {"JP", "USA", "ASIA", "EU", "CHN"};
    for (const KeypadRecord &r : records) {
        if (r.number != kRegionNumber)
            continue;
        // The first region record decides even when its value is out of range: a 6 gives an empty
        // region and later records are not tried. The range test also keeps the index inside the
        // five names.
        return r.value >= 1 && r.value <= 5 ? QString::fromLatin1(regions[r.value - 1]) : QString();
    }
    return QString();
}

QString KeypadTypeBase(const QString &typeForm)
{
    const qsizetype paren = typeForm.indexOf(u'(');
    return paren < 0 ? typeForm : typeForm.left(paren);
}

bool KeypadNameParts(const QString &fileName, QString *typeBase, QString *capacity)
{
    if (fileName.right(4).toUpper() != QLatin1String(".CFG"))
        return false;
    for (const QString &base : std::as_const(MainData.I_TypeBase)) {
        // An empty base would be a prefix of every name and so match every file.
        if (base.isEmpty() || !fileName.startsWith(base, Qt::CaseInsensitive))
            continue;
        *typeBase = base;
        // The search starts behind the base, so only a "#" after it ends the capacity: base "AB"
        // and "AB12#3.cfg" give "12". Without a "#" the name still counts as a keypad name, with
        // an empty capacity.
        const qsizetype hash = fileName.indexOf(u'#', base.size());
        *capacity = hash < 0 ? QString() : fileName.mid(base.size(), hash - base.size());
        return true;
    }
    return false;
}

bool KeypadNameFitsCurrent(const QString &fileName)
{
    QString base, capacity;
    const inverter &inv = Model.CurrentInverter;
    // The type base is compared without regard to case, the capacity exactly. The region is not
    // part of the name and plays no role here.
    return KeypadNameParts(fileName, &base, &capacity) &&
           base.compare(KeypadTypeBase(inv.TypeForm), Qt::CaseInsensitive) == 0 && capacity == inv.CapaForm;
}

KeypadOpenResult OpenKeypadCfgFile(const QString &path, const QStringList &lines)
{
    KeypadOpenResult result;
    const QString name = nameOf(path);
    if (name.right(4).toUpper() != QLatin1String(".CFG"))
        return result;
    if (lines.value(3).contains(QLatin1String("Created By")))
        return result;
    QString base;
    if (!KeypadNameParts(name, &base, &result.fileCapa))
        return result;

    // The name has now marked the file as a keypad file, so an early return below means refused,
    // cancelled or unreadable. Only the end of the load sets 0.
    result.result = -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before a failure; without this test a partly read file would
    // load as a shorter one.
    if (file.error() != QFileDevice::NoError)
        return result;
    const QList<KeypadRecord> records = KeypadRecords(bytes);

    const QString region = KeypadRegion(records);
    result.fileType = region.isEmpty() ? base : base + u'(' + region + u')';
    const inverter &inv = Model.CurrentInverter;
    // The comparison is exact and includes the region: base "AB" with region value 4 gives
    // "AB(EU)". The base has the spelling of I_TypeBase, not that of the file name.
    if (result.fileType != inv.TypeForm) {
        showMessage(Msg(9) + u'\n' + result.fileType + u' ' + Msg(86), boxCaption(), MsgIcon::Warning,
                    MsgButtons::Ok);
        return result;
    }
    bool capacity = true;
    if (result.fileCapa != inv.CapaForm) {
        const QString text = Msg(10) + u'\n' + QStringLiteral("* ") + result.fileType + result.fileCapa + u' ' +
                             Msg(87) + QStringLiteral("\n\n") + Msg(11) + u'\n' + Msg(12) + u'\n' + Msg(13);
        const int answer = showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::YesNoCancel);
        if (answer == IdNo)
            capacity = false;
        else if (answer != IdYes)
            return result;
    }
    if (!Model.Parameters)
        return result;

    // One change of values: the rules of the multi-rating and time unit the
    // file gives apply once and keep the file's own values.
    ParameterChange change;
    // Stays empty unless the user answered No. Its entries are in upper case to match what hex4
    // returns.
    QSet<QString> capacityNumbers;
    if (!capacity)
        for (const QString &no : MainData.CapPara + MainData.CapParaR)
            capacityNumbers.insert(no.toUpper());
    // The multi-rating and time unit are loaded all the same.
    for (const QString &no : CurrentSettingNumbers())
        capacityNumbers.remove(no);
    FileValueCheck check;
    for (const KeypadRecord &r : records) {
        const QString number = hex4(r.number);
        if (capacityNumbers.contains(number))
            continue;
        // A number the table does not have is passed over without a question, unlike in the text
        // parameter files.
        const int index = FindParameterIndex(number);
        if (index < 0)
            continue;
        const qint64 value = RowValueOfWord16(index, r.value);
        // Must come before the value is stored, since the check copies the row as it is now in
        // order to put it back later.
        check.take(index, QString::number(value));
        setValue(index, value);
    }
    // Committed before the check, so that the values are tested against the limits that the loaded
    // settings give.
    change.commit();
    result.refused = check.refuseOutOfRange();
    result.capacityTaken = capacity;
    result.result = 0;
    return result;
}

int MakeKeypadCfgName(const QString &folder, QString *name)
{
    const inverter &inv = Model.CurrentInverter;
    const QString stem = KeypadTypeBase(inv.TypeForm) + inv.CapaForm + u'#';
    // The test only looks at what exists now; no file is created to hold the name. When all 100
    // names are taken, *name is left untouched.
    for (int n = 0; n <= kMaxNameNumber; ++n) {
        const QString candidate = stem + QString::number(n) + QStringLiteral(".cfg");
        if (!QFileInfo::exists(joinPath(folder, candidate))) {
            *name = candidate;
            return 1;
        }
    }
    showMessage(Msg(131), boxCaption(), MsgIcon::Warning, MsgButtons::Ok);
    return -1;
}

KeypadCfgBuild BuildKeypadCfg(const QString &disp)
{
    KeypadCfgBuild build;
    TParameters *p = Model.Parameters;
    if (!p) {
        build.error = QStringLiteral("No parameter set is loaded.");
        return build;
    }
    const StringGrid &pd = p->ParaDat;
    const StringGrid &up = p->UPara;
    const bool all = disp == QLatin1String("0*");
    QByteArray bytes;
    bytes.reserve((Model.ParaLastIndex + 1) * kRecordSize);
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        const int row = i + 1;
        const QString &comNo = pd.Cells(PD::ComNo, row);
        const QString &text = up.Cells(UP::Value, row);
        qint64 value = 0;
        // One value that is not a whole number ends the build: ok stays false and no bytes are
        // handed out, since they are assigned only after the loop.
        if (!CellWholeNumber(text, &value)) {
            build.error = QStringLiteral("The value \"%1\" of %2 is not a whole number.").arg(text, comNo);
            return build;
        }
        quint16 number = 0;
        // The record holds 16 bits, read back by the row's sign.
        const std::optional<quint16> word = RowWord16(i, value);
        // A row that fails either test is listed and the build goes on.
        if (ParseHex4(comNo, &number) && word) {
            const quint16 bits = *word;
            bytes.append(static_cast<char>(number >> 8));
            bytes.append(static_cast<char>(number & 0xFF));
            bytes.append(static_cast<char>(bits >> 8));
            bytes.append(static_cast<char>(bits & 0xFF));
        } else {
            build.leftOut << comNo + QStringLiteral(" = ") + text;
        }
        // Tested after the row is handled, so the first matching row is still included: with "FA"
        // the records end with the first FA row.
        if (!all && comNo.left(2) == disp)
            break;
    }
    build.bytes = bytes;
    build.ok = true;
    return build;
}

KeypadWriteResult SaveKeypadCfgFile(const QString &path)
{
    KeypadWriteResult result;
    const QString disp =
        IniFile(App.TypeInfoIniPath).readString(QStringLiteral("Setup"), QStringLiteral("Disp"), QStringLiteral("0*"));
    const KeypadCfgBuild build = BuildKeypadCfg(disp);
    result.leftOut = build.leftOut;
    if (!build.ok) {
        result.error = build.error;
        return result;
    }
    // Reached only with a complete build, so a failed one never touches the file at `path`.
    result.ok = writeFileAtomic(path, build.bytes, &result.error);
    if (result.ok)
        result.error.clear();
    return result;
}

} // namespace qvl
