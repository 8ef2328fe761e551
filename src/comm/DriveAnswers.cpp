#include "comm/DriveAnswers.h"

#include "comm/CommState.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/ValueHelpers.h"

namespace qvl {

namespace {

const QString kWorkingRep = QStringLiteral("WorkingRep");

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
        return parseCellNumber(raw, &v) ? ShownRowValue(index, v) : raw;
    };
    return LangText(kWorkingRep, QStringLiteral("WriteAnswered"), QStringLiteral("sent %1, the drive answered %2"))
        .arg(shown(sent), shown(echo));
}

QString WriteAnswerProblem(int index, const ExchangeResult &result, double sent)
{
    if (!result.ok() && result.failure != ExchangeFailure::EchoDiffers)
        return ExchangeFailureText(result);
    const QString echo = DriveValueText(index, result.value);
    double answered = 0;
    return parseCellNumber(echo, &answered) && answered == sent
               ? QString()
               : EchoDiffersText(index, QString::number(sent, 'f', 0), echo);
}

} // namespace qvl
