#include "monitor/InverterInfo.h"

#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "identify/DriveIdentity.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/IdentityMatch.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "monitor/MonitorValues.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "table/ResultReport.h"
#include "table/Transfer.h"

#include <utility>

namespace qvl {

namespace {

const QString kErr = QStringLiteral("Err.");

QString section()
{
    return QString::fromLatin1(kInverterInfoSection);
}

QString mulText(int index)
{
    return Model.Parameters ? Model.Parameters->ParaDat.Cells(PD::Mul, index + 1) : QString();
}

// The reads of one report: once the drive answers later than the time-out
// as a rule, nothing more is asked, and every line left shows the failure.
class Reads {
public:
    // One read of parameter `index`; false when the drive did not answer
    // (Link.CommError holds the status, the log the reason).
    bool parameter(int index, quint32 *raw)
    {
        if (late())
            return false;
        *raw = TransactParameter(index, QString(), Link.CommError, QStringLiteral("R"));
        return Link.CommError == 0;
    }
    // One read of a number that the type data names. A number of the
    // parameter table is read by its row (its width); one the table lacks as
    // a 16-bit number. False when the read failed.
    bool named(const QString &comNo, int *index, quint32 *raw)
    {
        *index = FindParameterIndex(comNo);
        if (*index >= 0)
            return parameter(*index, raw);
        if (late())
            return false;
        const ExchangeResult r = exchangeNumber(comNo, QString(), QStringLiteral("R"), linkExchangeOptions());
        Link.CommError = r.status;
        *raw = r.value;
        return r.ok();
    }
    bool late()
    {
        m_late = m_late || m_link.answersLate();
        return m_late;
    }
    QString lateText() const { return m_link.answersLateText(); }

private:
    LinkLossWatch m_link;
    bool m_late = false;
};

// The element text of a type data property of the current drive type;
// empty when the type data lacks it.
bool typeProperty(const QString &property, QString *value, QString *text)
{
    const inverter &inv = Model.CurrentInverter;
    QString v, t;
    const bool found = GetXmlPara(property, inv.TypeForm, inv.CpuVer, &v, &t) == 1;
    if (value)
        *value = found ? v : QString();
    if (text)
        *text = found ? t : QString();
    return found;
}

struct Identified {
    QString type = kErr;
    QString capacity = kErr;
    QString cpu = kErr;
    bool cpuFound = false;
};

// Identifies the connected drive on the main window's catalogue lists.
Identified identifyDrive()
{
    I_TypeFormSet();
    I_TypeNoSet();
    int typeIdx = -1, capaIdx = -1, cpuIdx = -1;
    const int r = TypeXmlCheck(&typeIdx, &capaIdx, &cpuIdx, IdFromDrive);
    Identified id;
    if (r == -1)
        return id;
    auto entry = [](const QStringList &list, int i) {
        return i >= 0 && i < list.size() ? list.at(i) : kErr;
    };
    id.type = entry(MainData.I_TypeForm, typeIdx);
    id.capacity = entry(MainData.I_CapaForm, capaIdx);
    id.cpu = entry(MainData.I_CpuForm, cpuIdx);
    id.cpuFound = cpuIdx >= 0 && cpuIdx < MainData.I_CpuForm.size();
    return id;
}

bool isFirstTripGroup(const QString &comNo)
{
    return comNo == QLatin1String("FE10") || comNo == QLatin1String("FE11") || comNo == QLatin1String("FE12")
           || comNo == QLatin1String("FE13");
}

bool isSecondTripGroup(const QString &comNo)
{
    return comNo == QLatin1String("FD10") || comNo == QLatin1String("FD11") || comNo == QLatin1String("FD12")
           || comNo == QLatin1String("FD13");
}

// The past trip of a line, or nothing when the type data lacks its property.
bool pastTripValue(Reads &reads, const QString &caption, const QStringList &codes, const QStringList &names,
                   QString *value)
{
    if (caption.size() < 2)
        return false;
    QString comNo;
    if (!typeProperty(QStringLiteral("PastTrip") + caption.at(caption.size() - 2), nullptr, &comNo))
        return false;
    int index = -1;
    quint32 raw = 0;
    *value = reads.named(comNo, &index, &raw) ? PastTripText(static_cast<qint32>(raw), codes, names) : kErr;
    return true;
}

// The serial number, or nothing when the type data names no part of it.
// A part that could not be read makes the whole number failed: a number
// with a part missing would name another drive.
bool serialNumberValue(Reads &reads, QString *value)
{
    QList<SerialPart> parts;
    bool failed = false;
    for (int n = 1; n <= 4; ++n) {
        QString comNo;
        if (!typeProperty(QStringLiteral("Serial") + QString::number(n), nullptr, &comNo))
            continue;
        SerialPart part;
        if (!reads.named(comNo, &part.index, &part.raw))
            failed = true;
        parts.append(part);
    }
    if (parts.isEmpty())
        return false;
    *value = failed ? kErr : SerialNumberText(parts);
    return true;
}

// The value text of any other number of the parameter table.
QString parameterValue(Reads &reads, const QString &comNo, bool cpu2Decimal)
{
    const int index = FindParameterIndex(comNo);
    if (index < 0)
        return QStringLiteral("-");
    quint32 raw = 0;
    if (!reads.parameter(index, &raw))
        return kErr;
    const double shown = InverterInfoShownValue(index, raw);
    if (comNo == QLatin1String("FE73"))
        return cpu2Decimal ? GeneralNumberText(shown) : ValueToHexText(shown, index);
    if (comNo == QLatin1String("FE14"))
        return GeneralNumberText(shown * 100);
    return FormatMonitorValue(mulText(index), shown);
}

} // namespace

double InverterInfoShownValue(int index, quint32 raw)
{
    double value = 0;
    parseCellNumber(DriveValueText(index, raw), &value);
    double mul = 0;
    if (!parseCellNumber(mulText(index), &mul) || mul == 0)
        mul = 1;
    return value / mul;
}

QString SerialNumberText(const QList<SerialPart> &parts)
{
    QStringList texts;
    for (const SerialPart &p : parts)
        texts.append(ValueToHexText(static_cast<double>(p.raw), p.index).rightJustified(4, u'0'));
    return texts.join(u' ');
}

QString PastTripText(qint32 code, const QStringList &codes, const QStringList &names)
{
    const QString codeText = QString::number(code);
    const qsizetype at = codes.indexOf(codeText);
    if (at >= 0)
        return names.value(at);
    return Msg(127) + u'=' + codeText;
}

QString BitItemText(const QString &valueText, int bitNo)
{
    const QString bits = ToBitString16(valueText);
    const qsizetype at = 16 - bitNo - 1;
    return bitNo >= 0 && bitNo <= 15 && at < bits.size() && bits.at(at) == u'1' ? QStringLiteral("ON")
                                                                                 : QStringLiteral("OFF");
}

bool WriteInverterInfo(ResultReport &report, InverterInfoLists &lists, const QStringList &fc90BuffNo,
                       const QStringList &fc90Buff, const Placement &placement)
{
    lists.InvInfItem.clear();
    lists.InvInfComNo.clear();
    const IniFile lang(App.LangIniPath);
    lists.InvInfItem = lang.readSection(section());
    if (lists.InvInfItem.isEmpty()) {
        showMessage(Msg(8), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, placement);
        programClock().processEvents();
        return false;
    }
    for (const QString &key : std::as_const(lists.InvInfItem))
        lists.InvInfComNo.append(lang.readString(section(), key, QStringLiteral("-")));

    QString cpu2;
    typeProperty(QStringLiteral("CPU2"), &cpu2, nullptr);
    const bool cpu2Decimal = cpu2.isEmpty() || cpu2 == QLatin1String("D");

    report.append(lists.InvInfComNo.at(0));

    Reads reads;
    // The same access value, through the same row, as before a transfer.
    WriteTransferGuard(kTransferGuardAccess);

    const Identified id = reads.late() ? Identified() : identifyDrive();

    for (qsizetype k = 2; k < lists.InvInfItem.size(); ++k) {
        const QString &caption = lists.InvInfItem.at(k);
        if (caption.startsWith(QLatin1String("cr"))) {
            report.append(QString());
            continue;
        }
        const QString &comNo = lists.InvInfComNo.at(k);
        QString value;
        if (comNo == QLatin1String("FB07")) {
            value = id.type;
        } else if (comNo == QLatin1String("FB05")) {
            value = id.capacity;
        } else if (comNo == QLatin1String("FE08")) {
            value = id.cpuFound ? id.cpu.mid(1) : kErr;
        } else if (isFirstTripGroup(comNo)) {
            // A past trip the type data does not name is not read.
            if (!pastTripValue(reads, caption, fc90BuffNo, fc90Buff, &value))
                value = QStringLiteral("-");
        } else if (isSecondTripGroup(comNo)) {
            if (!pastTripValue(reads, caption, fc90BuffNo, fc90Buff, &value))
                continue;
        } else if (comNo == QLatin1String("F025")) {
            if (!serialNumberValue(reads, &value))
                continue;
        } else {
            value = parameterValue(reads, comNo, cpu2Decimal);
        }
        report.append(caption + value);
    }
    // The lines say only that they failed: the box says why.
    if (reads.late())
        showMessage(reads.lateText(), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, placement);
    return true;
}

void WriteAllMonitorValues(ResultReport &report, const InverterInfoLists &lists, const QList<MonitorItemLine> &items)
{
    if (lists.InvInfComNo.size() >= 2) {
        if (report.ResultDisp.isEmpty())
            report.append(lists.InvInfComNo.at(1));
        else
            report.ResultDisp[0] = lists.InvInfComNo.at(1);
    }
    report.append(QString());

    Reads reads;
    for (const MonitorItemLine &item : items) {
        const QString comNo = item.code.left(4);
        const int index = FindParameterIndex(comNo);
        QString value = QStringLiteral("-");
        quint32 raw = 0;
        if (index >= 0 && !reads.parameter(index, &raw)) {
            value = kErr;
        } else if (index >= 0) {
            if (item.code.size() > 4 && item.code.at(4) == u'-') {
                int bitNo = -1;
                if (!parseCellInt(item.code.mid(5, 2), &bitNo))
                    bitNo = -1;
                value = BitItemText(DriveValueText(index, raw), bitNo);
            } else {
                value = FormatMonitorValue(mulText(index), InverterInfoShownValue(index, raw));
            }
        }
        report.append(item.caption + QStringLiteral(" : ") + value);
    }
}

} // namespace qvl
