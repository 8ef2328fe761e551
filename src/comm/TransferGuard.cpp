#include "comm/TransferGuard.h"

#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "model/Datas.h"
#include "model/ValueHelpers.h"
#include "platform/Log.h"

namespace qvl {

bool WriteTransferGuard(int value)
{
    const int index = FindParameterIndex(QStringLiteral("FB91"));
    if (index < 0) {
        logInfo(QStringLiteral("The drive type has no FB91: no transfer guard is written."));
        return true;
    }
    // Written once more when its answer was lost on the way: the same value
    // twice does no harm, and a transfer does not fail on one lost answer.
    ExchangeResult write = exchangeParameter(index, QString::number(value), QStringLiteral("P"));
    if (!write.ok() && AnswerLostOnTheWay(write.failure))
        write = exchangeParameter(index, QString::number(value), QStringLiteral("P"));
    Link.CommError = write.status;
    return write.ok();
}

} // namespace qvl
