#include "identify/AulTimeUnit.h"

#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "identify/DriveIdentity.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/ValueHelpers.h"
#include "model/WaitCursor.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace qvl {

namespace {

AulTimeUnitDialog *g_dialog = nullptr;

const QString kRuleMarker = QStringLiteral("xxxx");
const QString kZero = QStringLiteral("0");

int modbusFlag()
{
    return RSset.ProtocolGr1 != 0 ? 1 : 0;
}

// One read of a number; false when the exchange failed.
bool readNumber(const QString &comNo, qint16 *value)
{
    const quint32 v = TransactCommNo(comNo, QString(), Link.CommError, modbusFlag(), QStringLiteral("R"));
    *value = static_cast<qint16>(v & 0xFFFF);
    return Link.CommError == 0;
}

QString settingProperty(int kind)
{
    return kind == 1 ? QStringLiteral("AUL") : QStringLiteral("TimeUnit");
}

// The element text of a type.xml entry of the current type; empty when absent.
QString currentTypeNumber(const QString &property)
{
    const inverter &inv = Model.CurrentInverter;
    QString text;
    if (GetXmlPara(property, inv.TypeForm, inv.CpuVer, nullptr, &text) != 1)
        return QString();
    return text;
}

bool listHas(const QStringList &list, const QString &text)
{
    return list.contains(text, Qt::CaseInsensitive);
}

QString negated(const QString &s)
{
    return s.startsWith(u'-') ? s.mid(1) : u'-' + s;
}

bool isReference(const QString &dIndex)
{
    int d = 0;
    return parseCellInt(dIndex, &d) && d != 0;
}

// The rows whose shipment value refers to the target, two levels deep.
void updateReferringRows(int targetRow)
{
    StringGrid &pd = Model.Parameters->ParaDat;
    StringGrid &up = Model.Parameters->UPara;
    const QString target = pd.Cells(PD::ComNo, targetRow);
    // A target that itself refers on gives its resolved value, not its reference.
    const QString shipment = pd.Cells(PD::DIndex, targetRow) == QLatin1String("1") ? up.Cells(UP::Value, targetRow)
                                                                                    : pd.Cells(PD::Default, targetRow);
    const int last = Model.ParaLastIndex;
    for (int k = 0; k <= last; ++k) {
        const int kRow = k + 1;
        if (pd.Cells(PD::Default, kRow) != target || !isReference(pd.Cells(PD::DIndex, kRow)))
            continue;
        up.Cells(UP::Value, kRow) = shipment;
        up.Cells(UP::WriteIndex, kRow) = kZero;
        const QString kComNo = pd.Cells(PD::ComNo, kRow);
        if (listHas(MainData.CapPara, pd.Cells(PD::Default, kRow)) && !listHas(MainData.CapParaR, kComNo))
            MainData.CapParaR.append(kComNo);
        for (int l = 0; l <= last; ++l) {
            const int lRow = l + 1;
            if (pd.Cells(PD::Default, lRow) != kComNo || !isReference(pd.Cells(PD::DIndex, lRow)))
                continue;
            up.Cells(UP::Value, lRow) = shipment;
            up.Cells(UP::WriteIndex, lRow) = kZero;
            const QString lComNo = pd.Cells(PD::ComNo, lRow);
            if (listHas(MainData.CapParaR, pd.Cells(PD::Default, lRow)) && !listHas(MainData.CapParaR, lComNo))
                MainData.CapParaR.append(lComNo);
        }
    }
}

// One (column, text) pair of a rule on the target's row, with its follow-up.
void applyRulePair(int row, int column, const QString &val)
{
    StringGrid &pd = Model.Parameters->ParaDat;
    StringGrid &up = Model.Parameters->UPara;
    pd.Cells(column, row) = val;
    switch (column) {
    case PD::Default: {
        const QString dIndex = pd.Cells(PD::DIndex, row);
        if (dIndex == kZero) {
            up.Cells(UP::Value, row) = val;
            up.Cells(UP::WriteIndex, row) = kZero;
        } else if (dIndex == QLatin1String("1")) {
            if (FindParameterIndex(val) >= 0) {
                up.Cells(UP::Value, row) = GetShipmentValue(val);
            } else {
                pd.Cells(PD::DIndex, row) = kZero;
                up.Cells(UP::Value, row) = val;
            }
            up.Cells(UP::WriteIndex, row) = kZero;
        }
        const QString target = pd.Cells(PD::ComNo, row);
        if (!listHas(MainData.CapPara, target))
            MainData.CapPara.append(target);
        updateReferringRows(row);
        break;
    }
    case PD::DIndex:
        if (isReference(val)) {
            up.Cells(UP::Value, row) = GetShipmentValue(pd.Cells(PD::Default, row));
            up.Cells(UP::WriteIndex, row) = kZero;
        }
        break;
    case PD::High:
        up.Cells(UP::HValue, row) = val;
        break;
    case PD::HIndex:
        if (val != kZero)
            up.Cells(UP::HValue, row) = GetShipmentValue(pd.Cells(PD::High, row));
        break;
    case PD::Low:
        up.Cells(UP::LValue, row) = val;
        break;
    case PD::LIndex:
        if (val != kZero) {
            const QString s = GetShipmentValue(pd.Cells(PD::Low, row));
            up.Cells(UP::LValue, row) = val == QLatin1String("-1") ? negated(s) : s;
        }
        break;
    default:
        break;
    }
}

} // namespace

void setAulTimeUnitDialog(AulTimeUnitDialog *dialog)
{
    g_dialog = dialog;
}

AulTimeUnitDialog *aulTimeUnitDialog()
{
    return g_dialog;
}

void SetTransferLockState()
{
    SharedActions &actions = SharedActions::instance();
    actions.setTransfersEnabled(false);
    actions.setDriveToolsEnabled(true);
}

void AulTimeUnitSet()
{
    if (!Model.Parameters)
        return;
    const inverter &inv = Model.CurrentInverter;
    const struct {
        QString property;
        QString value;
    } settings[] = {{QStringLiteral("AUL"), inv.AulNo}, {QStringLiteral("TimeUnit"), inv.TimeUnitNo}};
    for (const auto &s : settings) {
        const int index = FindParameterIndex(currentTypeNumber(s.property));
        // An unchosen value would leave no number in the cell.
        if (index >= 0 && !s.value.isEmpty())
            Model.Parameters->UPara.Cells(UP::Value, index + 1) = s.value;
    }
}

int AulTimeUnitCheck(bool linkUp)
{
    int result = AulCheckAgreed;
    if (!Model.Parameters || !linkUp)
        return result;

    for (int kind = 1; kind <= 2; ++kind) {
        const QString comNo = currentTypeNumber(settingProperty(kind));
        const int index = FindParameterIndex(comNo);
        if (comNo.isEmpty() || index < 0)
            continue;
        const QString tableText = Model.Parameters->UPara.Cells(UP::Value, index + 1);

        qint16 driveValue = 0;
        if (!readNumber(comNo, &driveValue)) {
            // Nothing is known of the drive's setting: no transfer, no lock.
            result = AulCheckNotChecked;
            break;
        }
        int tableValue = 0;
        if (parseCellInt(tableText, &tableValue) && static_cast<qint16>(tableValue) == driveValue)
            continue;

        result = AulCheckTableTaken;
        if (TypeChangeCheck() != 0) {
            result = AulCheckAborted;
            break;
        }

        AulTimeUnitAnswer answer;
        if (g_dialog)
            answer = g_dialog->ask({kind, comNo, tableText, driveValue});
        else
            logWarning(QStringLiteral("The %1 setting differs and no dialog can ask: cancelled.")
                           .arg(AulTimeUnitName(kind)));

        switch (answer.Choice) {
        case 1: {
            result = answer.WriteResult == 0 ? AulCheckAgreed : AulCheckAborted;
            {
                WaitCursor wait;
                SetTransferLockState();
                WaitParaStable(QStringLiteral("FB05"));
            }
            CheckCommunication();
            break;
        }
        case 2: {
            const int row = FindParameterIndex(comNo);
            if (row >= 0)
                Model.Parameters->UPara.Cells(UP::Value, row + 1) = QString::number(driveValue);
            CapFileRuleSet(comNo);
            if (DriveCheckUi.FillParaTable)
                DriveCheckUi.FillParaTable();
            break;
        }
        default:
            result = AulCheckAborted;
            break;
        }
        if (result == AulCheckAborted)
            break;
    }

    if (result == AulCheckAborted) {
        RSset.SpDrv1 = true;
        MainData.DrvChkAct = false;
        SetTransferLockState();
    }
    return result;
}

bool ReadParaRetry(const QString &comNo, qint16 *value, std::optional<qint16> expected)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        programClock().wait(1000);
        qint16 v = 0;
        if (!readNumber(comNo, &v))
            continue;
        const bool good = expected ? static_cast<quint16>(v) == static_cast<quint16>(*expected) : v != 0;
        if (good) {
            if (value)
                *value = v;
            return true;
        }
    }
    return false;
}

int WaitParaStable(const QString &comNo)
{
    qint16 previous = 0;
    if (!readNumber(comNo, &previous))
        return -1;
    bool havePrevious = true;
    int equalRun = 0;
    for (int round = 0; round < 10; ++round) {
        programClock().wait(1000);
        qint16 v = 0;
        if (!readNumber(comNo, &v)) {
            havePrevious = false;
            equalRun = 0;
            continue;
        }
        if (havePrevious && v == previous) {
            if (++equalRun >= 3)
                return 0;
        } else {
            previous = v;
            havePrevious = true;
            equalRun = 0;
        }
    }
    return -1;
}

void CapFileRuleSet(const QString &onlyComNo)
{
    if (!Model.Parameters)
        return;
    const inverter &inv = Model.CurrentInverter;
    QStringList &buffer = MainData.FileBuffer5;
    buffer.clear();

    // Only one of the type's own capacity files is read (the capacity form
    // may come from a parameter file).
    const QString wanted = inv.TypeForm + inv.CapaForm + QStringLiteral(".cap");
    Model.CapFilePath = joinPath(App.CapFolder, wanted);
    QString path;
    if (isPlainFileName(wanted)) {
        for (const QString &n : capacityFileNames(App.CapFolder, inv.TypeForm)) {
            if (n.compare(wanted, Qt::CaseInsensitive) == 0) {
                path = joinPath(App.CapFolder, n);
                break;
            }
        }
    }
    QString readError;
    if (path.isEmpty() || !readTextLines(path, &buffer, &readError)) {
        buffer.clear();
        logWarning(QStringLiteral("Capacity rules not applied: %1 %2")
                       .arg(toInternalPath(Model.CapFilePath), path.isEmpty() ? QStringLiteral("not found") : readError));
        return;
    }
    Model.CapFilePath = path;

    StringGrid &up = Model.Parameters->UPara;
    for (const QString &line : std::as_const(buffer)) {
        if (trimBlanks(line).isEmpty())
            break; // the capacity data end at the first empty line
        QStringList fields = line.split(u',');
        for (QString &f : fields)
            f = trimBlanks(f);
        if (fields.size() < 4 || fields[0] != kRuleMarker)
            continue;
        const QString &trigger = fields[1];
        if (!onlyComNo.isEmpty() && onlyComNo != trigger)
            continue;
        const int triggerIndex = FindParameterIndex(trigger);
        if (triggerIndex < 0)
            continue;
        int current = 0;
        if (!parseCellInt(up.Cells(UP::Value, triggerIndex + 1), &current))
            continue;
        if (QString::number(static_cast<qint16>(current)) != fields[2])
            continue;
        const int targetIndex = FindParameterIndex(fields[3]);
        if (targetIndex < 0)
            continue;
        for (qsizetype j = 2; j < fields.size() / 2; ++j) {
            int column = 0;
            if (!parseCellInt(fields[2 * j], &column) || column < 0 || column >= PD::ColumnCount) {
                logWarning(QStringLiteral("%1: rule \"%2\": column \"%3\" left out")
                               .arg(toInternalPath(path), line, fields[2 * j]));
                continue;
            }
            applyRulePair(targetIndex + 1, column, fields[2 * j + 1]);
        }
    }
    buffer.clear();
}

int GetAulVal(const QString &comNo, const QString &value, QString *substitute)
{
    if (FindParameterIndex(comNo) < 0)
        return 0;
    int wanted = 0;
    if (!parseCellInt(value, &wanted))
        return 0;
    const inverter &inv = Model.CurrentInverter;
    for (int n = 1; n <= 8; ++n) {
        QString number;
        const int r = GetXmlCapaPara(QStringLiteral("AUL_Val%1").arg(n), inv.TypeForm, inv.CpuVer, inv.CapaForm,
                                     &number);
        if (r < 0)
            return 0;
        int allowed = 0;
        if (r == 1 && parseCellInt(number, &allowed) && allowed == wanted)
            return 0; // valid for this capacity
    }
    for (int n = 1; n <= 8; ++n) {
        QString sub;
        const int r = GetXmlCapaSub(QStringLiteral("AUL_Val%1").arg(n), inv.TypeForm, inv.CpuVer, value, &sub);
        if (r < 0)
            return 0;
        if (r == 1) {
            if (substitute)
                *substitute = sub;
            return 1;
        }
    }
    return 0;
}

int AulTimeUnitWriteDrive(int kind, const QString &paraComNo, const QString &tableValue)
{
    WaitCursor wait;
    const QString command = QVLOption.EEPWriteEnable.Checked() ? QStringLiteral("W") : QStringLiteral("P");
    const QString setComNo = currentTypeNumber(kind == 1 ? QStringLiteral("AULset") : QStringLiteral("TimeUnitset"));
    if (setComNo.isEmpty()) {
        // Nothing can be written: the drive keeps its other setting.
        logWarning(QStringLiteral("%1: the type names no number to change the drive's setting.")
                       .arg(AulTimeUnitName(kind)));
        return -1;
    }
    TransactCommNo(setComNo, tableValue, Link.CommError, modbusFlag(), command);
    if (Link.CommError)
        return -1;
    const qint16 written = static_cast<qint16>(DataTextToInt32(tableValue));
    qint16 readBack = 0;
    return ReadParaRetry(paraComNo, &readBack, written) ? 0 : -1;
}

QString AulTimeUnitName(int kind)
{
    return kind == 1 ? QStringLiteral("AUL") : QStringLiteral("F519");
}

AulValueNames AulTimeUnitValueNames(int kind, const QString &tableValue, qint16 driveValue)
{
    const inverter &inv = Model.CurrentInverter;
    const QString key = settingProperty(kind);
    AulValueNames names;
    int table = 0;
    const bool tableIsNumber = parseCellInt(tableValue, &table);
    for (int n = 1; n <= 8; ++n) {
        const QString property = key + QStringLiteral("_Val%1").arg(n);
        QString number;
        QString text;
        const int r = kind == 1 ? GetXmlCapaPara(property, inv.TypeForm, inv.CpuVer, inv.CapaForm, &number, &text)
                                : GetXmlPara(property, inv.TypeForm, inv.CpuVer, &number, &text);
        if (r < 0)
            break;
        int value = 0;
        if (r != 1 || !parseCellInt(number, &value))
            continue;
        if (tableIsNumber && table == value)
            names.tableName = text;
        if (value == driveValue)
            names.driveName = text;
    }
    const QString inhibited = AulTimeUnitName(kind) + QStringLiteral("=Inhibited");
    if (names.tableName.isEmpty())
        names.tableName = inhibited;
    if (names.driveName.isEmpty())
        names.driveName = inhibited;
    return names;
}

} // namespace qvl
