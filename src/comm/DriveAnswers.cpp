/*
 * Turns the outcome of exchanges with the drive into texts for the user, and raw drive values into
 * the form in which a row shows them. The write helpers build on each other: WriteRefusal judges a
 * value before it is sent, WriteAnswerProblem compares the echo with what was sent, and
 * WriteFailureText adds whether the drive may have taken the value. ReasonWithLateAnswer can later
 * rework such a reason from the late answers kept in Link. The value functions read the parameter
 * table in Model, while wording goes through LangText with an English text passed along.
 */
#include "comm/DriveAnswers.h"

#include <limits>
#include <optional>

#include "comm/CommState.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/ValueHelpers.h"
#include "state/AppState.h"

namespace qvl {

namespace {

const QString kWorkingRep = QStringLiteral("WorkingRep");

// Table rows lie one below the parameter index, so index 0 reads row 1. Without a loaded table
// every column reads as empty, which the callers treat as a 16-bit row without a divisor.
QString pd(int column, int index)
{
    return Model.Parameters ? Model.Parameters->ParaDat.Cells(column, index + 1) : QString();
}

} // namespace

QString ExchangeFailureText(const ExchangeResult &result)
{
    return ExchangeFailureText(result.failure);
}

QString ExchangeFailureText(ExchangeFailure failure)
{
    // There is no default label, so a new ExchangeFailure without a case of its own would be
    // reported as "not sent".
    switch (failure) {
    case ExchangeFailure::TimeOut:
        return LangText(kWorkingRep, QStringLiteral("NoAnswer"), QStringLiteral("no answer"));
    case ExchangeFailure::ShortAnswer:
    case ExchangeFailure::BadCheck:
    case ExchangeFailure::WrongEcho:
    case ExchangeFailure::EchoDiffers:
        return LangText(kWorkingRep, QStringLiteral("BadAnswer"), QStringLiteral("bad answer"));
    case ExchangeFailure::Exception:
        return LangText(kWorkingRep, QStringLiteral("DriveRefused"), QStringLiteral("refused by the drive"));
    case ExchangeFailure::PortError:
        return LangText(kWorkingRep, QStringLiteral("PortFailed"), QStringLiteral("the port failed"));
    case ExchangeFailure::OutOfStep:
        return LangText(kWorkingRep, QStringLiteral("NotSentOutOfStep"),
                        QStringLiteral("not sent: the answer to an earlier request could still come"));
    case ExchangeFailure::Refused:
    case ExchangeFailure::SendTimeOut:
    case ExchangeFailure::None:
        break;
    }
    return LangText(kWorkingRep, QStringLiteral("NotSent"), QStringLiteral("not sent"));
}

// An empty result means that nothing certain is known: the request number is 0, no late answer is
// kept for it, or the answer may have belonged to another request.
QString LateAnswerText(quint64 request)
{
    if (request == 0)
        return QString();
    for (const LinkState::LateAnswer &a : Link.LateAnswers)
        if (a.request == request && !a.uncertain)
            return LangText(kWorkingRep, QStringLiteral("AnsweredLate"),
                            QStringLiteral("answered %1 ms late (time-out %2 ms)"))
                .arg(a.sinceSentMs)
                .arg(a.timeoutMs);
    return QString();
}

// True when the drive may have acted on the request although no valid confirmation came. A damaged
// or partial answer counts, since it does not show what the drive did. An exception does not
// count: there the drive has answered with a refusal.
bool RequestMayHaveArrived(const ExchangeResult &result)
{
    switch (result.failure) {
    case ExchangeFailure::SendTimeOut:
    case ExchangeFailure::TimeOut:
    case ExchangeFailure::ShortAnswer:
    case ExchangeFailure::BadCheck:
    case ExchangeFailure::WrongEcho:
    case ExchangeFailure::EchoDiffers:
        return true;
    case ExchangeFailure::None:
    case ExchangeFailure::Refused:
    case ExchangeFailure::PortError:
    case ExchangeFailure::Exception:
    case ExchangeFailure::OutOfStep:
        break;
    }
    return false;
}

// Cuts the value to the row's width before applying the sign. 65535 in a signed 16-bit row gives
// "-1", in an unsigned one "65535"; bits above the width are dropped.
QString DriveValueText(int index, qint64 value)
{
    const bool isSigned = RowSizeOf(index).isSigned;
    if (pd(PD::Byte, index).trimmed() != QLatin1String("4")) {
        const quint16 low = static_cast<quint16>(value & 0xFFFF);
        return isSigned ? QString::number(static_cast<qint16>(low)) : QString::number(low);
    }
    const quint32 word = static_cast<quint32>(value & 0xFFFFFFFFLL);
    return isSigned ? QString::number(static_cast<qint32>(word)) : QString::number(word);
}

QString ShownRowValue(int index, double raw)
{
    bool ok = false;
    double mul = pd(PD::Mul, index).trimmed().toDouble(&ok);
    // An empty, unreadable or zero divisor counts as 1, which also prevents a division by zero.
    // With a divisor of 100, a raw 5000 is formatted as 50.
    if (!ok || mul == 0)
        mul = 1;
    return FormatParaValue(index, raw / mul).trimmed();
}

QString DriveAnsweredText(const QString &shown)
{
    return LangText(kWorkingRep, QStringLiteral("EchoDiffers"), QStringLiteral("the drive answered %1")).arg(shown);
}

QString EchoDiffersText(int index, const QString &sent, const QString &echo)
{
    const auto shown = [index](const QString &raw) {
        double v = 0;
        // Text that is no number is shown as it came instead of being scaled.
        return parseCellNumber(raw, &v) ? ShownRowValue(index, v) : raw;
    };
    return LangText(kWorkingRep, QStringLiteral("WriteAnswered"), QStringLiteral("sent %1, the drive answered %2"))
        .arg(shown(sent), shown(echo));
}

// Returns an empty text when the write is confirmed. EchoDiffers is not taken as a failure at
// once, because the echo may differ only in form: after sending -1 to a signed 16-bit row, an
// answer of 65535 reads as -1 and matches.
QString WriteAnswerProblem(int index, const ExchangeResult &result, double sent)
{
    if (!result.ok() && result.failure != ExchangeFailure::EchoDiffers)
        return ExchangeFailureText(result);
    const QString echo = DriveValueText(index, result.value);
    double answered = 0;
    // The 'f' format with no decimals keeps large values readable as whole numbers; the default
    // format would turn 1000000 into "1e+06".
    return parseCellNumber(echo, &answered) && answered == sent
               ? QString()
               : EchoDiffersText(index, QString::number(sent, 'f', 0), echo);
}

QString WriteFailureText(const ExchangeResult &write)
{
    if (!RequestMayHaveArrived(write))
        return ExchangeFailureText(write);
    return LangText(kWorkingRep, QStringLiteral("NotConfirmed"),
                    QStringLiteral("could not be confirmed (%1); the drive may have taken it"))
        .arg(ExchangeFailureText(write));
}

// Works by text search, so the reason must contain the wording that ExchangeFailureText gives in
// the current language; otherwise it comes back unchanged. In a text from WriteFailureText only
// the part in brackets is exchanged and the rest stays.
QString ReasonWithLateAnswer(const QString &reason, quint64 request)
{
    const QString late = LateAnswerText(request);
    if (late.isEmpty())
        return reason;
    // No answer within the time-out, or only a part of it: the whole came later.
    return QString(reason)
        .replace(ExchangeFailureText(ExchangeFailure::TimeOut), late)
        .replace(ExchangeFailureText(ExchangeFailure::ShortAnswer), late);
}

// Gives the upper half of the unsigned 32-bit range as the signed number with the same bits:
// 4294967295 becomes "-1". Values up to 2147483647, and all values of rows that are not 4 bytes
// wide, pass unchanged.
QString WireValueText(int index, qint64 value)
{
    if (pd(PD::Byte, index).trimmed() == QLatin1String("4") && value > std::numeric_limits<qint32>::max() &&
        value <= std::numeric_limits<quint32>::max())
        return QString::number(static_cast<qint32>(static_cast<quint32>(value)));
    return QString::number(value);
}

// An empty result means the value may be sent. The text must parse first, since the size and limit
// checks need the number.
QString WriteRefusal(int index, const QString &value)
{
    qint64 v = 0;
    if (!ParseRawValue(value.trimmed(), &v))
        return LangText(kWorkingRep, QStringLiteral("NotNumber"), QStringLiteral("not written: %1 is no number"))
            .arg(value.left(20));
    const auto shown = [index](double raw) { return ShownRowValue(index, raw); };
    switch (CheckRowValue(index, v)) {
    case RowValueFault::None:
        return QString();
    case RowValueFault::Size:
        return LangText(kWorkingRep, QStringLiteral("OutOfSize"),
                        QStringLiteral("not written: %1 does not fit the parameter's %2 bits"))
            .arg(shown(static_cast<double>(v)))
            .arg(pd(PD::Byte, index).trimmed() == QLatin1String("4") ? 32 : 16);
    // Either limit may be absent; it is then shown as "-" and must not be dereferenced.
    case RowValueFault::Limits: {
        const RowLimits limits = EffectiveLimits(index);
        return LangText(kWorkingRep, QStringLiteral("OutOfLimits"),
                        QStringLiteral("not written: %1 is outside the limits %2 to %3"))
            .arg(shown(static_cast<double>(v)), limits.low ? shown(*limits.low) : QStringLiteral("-"),
                 limits.high ? shown(*limits.high) : QStringLiteral("-"));
    }
    }
    // Each listed fault returns above. A new one without a case would end here and count as no
    // refusal.
    return QString();
}

QString NotCarriedText()
{
    return LangText(QStringLiteral("Working"), QStringLiteral("NotCarried"),
                    QStringLiteral("Not transferred: a 32-bit value does not fit in one MODBUS register"));
}

QString MaintenanceRowName()
{
    return LangText(kWorkingRep, QStringLiteral("Buff"), QStringLiteral("Maintenance Parameter"));
}

QString FailedRowLine(int index, const QString &reason)
{
    const QString title = pd(PD::FTitle, index);
    const QString name = title.isEmpty() ? pd(PD::ComNo, index) : title;
    // Outside maintenance mode the real name is withheld for rows whose ComNo starts with F or
    // that have no title. An untitled row "F012" that got no answer reads "F012: Maintenance
    // Parameter  (no answer)".
    const bool generic =
        (pd(PD::ComNo, index).startsWith(QLatin1Char('F')) || title.isEmpty()) && !Access.MaintenanceMode;
    const QString line = name + QStringLiteral(": ") + (generic ? MaintenanceRowName() : pd(PD::FName, index));
    return reason.isEmpty() ? line : line + QStringLiteral("  (") + reason + u')';
}

} // namespace qvl
