#include "comm/LinkCheck.h"

#include "state/SharedActions.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "state/MonitorState.h"

namespace qvl {

namespace {
void disableAll()
{
    SharedActions &actions = SharedActions::instance();
    actions.setTransfersEnabled(false);
    actions.setDriveToolsEnabled(false);
}
} // namespace

// The link check's probe on the open port: "0000" read. One answer lost on
// a working line (noise, a drive busy for a moment) does not make the link
// count as down: the probe is asked once more. It asks only whether the
// drive answers, so it goes out at once whatever is awaited on the line,
// and a late answer to an earlier request (the first probe's) counts; when
// neither probe was answered in time, their answers are waited for as long
// as they may still come: a drive that answers late is not a lost one.
bool probeAnswered()
{
    ExchangeOptions options = linkExchangeOptions();
    options.answerUsed = false;
    for (int probe = 0; probe < kLinkProbes; ++probe) {
        Link.CommError = 0;
        const ExchangeResult r = exchangeNumber(QStringLiteral("0000"), QString(), QStringLiteral("R"), options);
        Link.CommError = r.status;
        if (r.ok() || r.earlierAnswers > 0)
            return true;
    }
    if (!awaitEarlierAnswer())
        return false;
    Link.CommError = 0;
    return true;
}

bool CheckCommunication()
{
    // The link belongs to the run, or to the exchange whose drain lets the
    // program's events run: nothing is touched.
    if (Monitor.MonitorRunning || exchangeOnTheLine())
        return false;

    if (OpenCommPort() != 0) {
        disableAll();
        return false;
    }

    if (!probeAnswered()) {
        CloseCommPort();
        disableAll();
        return false;
    }

    SharedActions &actions = SharedActions::instance();
    actions.setTransfersEnabled(!RSset.SpDrv1);
    actions.setDriveToolsEnabled(true);
    return true;
}

namespace {

// The link-loss probe: first the line is given the time an answer to the
// requests it left unanswered may take (a drive that answers late is not
// lost); then the link check's probe.
bool driveAnswers()
{
    return awaitEarlierAnswer() || probeAnswered();
}

// The late answers of the run that count: those heard during it, while
// its last kLateAnswersWithin requests went out.
QList<LinkState::LateAnswer> countedLateAnswers(quint64 heardBefore)
{
    const quint64 sent = nextRequestNumber() - 1;
    const quint64 span = static_cast<quint64>(kLateAnswersWithin);
    QList<LinkState::LateAnswer> counted = lateAnswersSince(heardBefore);
    counted.removeIf([&](const LinkState::LateAnswer &a) { return a.heardAfter + span < sent; });
    return counted;
}

} // namespace

LinkLossWatch::LinkLossWatch() : m_heardBefore(lateAnswersHeard()) {}

bool LinkLossWatch::lost(const ExchangeResult &result)
{
    switch (result.failure) {
    case ExchangeFailure::TimeOut:
    case ExchangeFailure::SendTimeOut:
    case ExchangeFailure::PortError:
        if (result.earlierAnswers > 0)
            m_unanswered = 0;
        else
            ++m_unanswered;
        break;
    case ExchangeFailure::Refused:
        // Nothing went out: the link was not asked.
        break;
    case ExchangeFailure::None:
    case ExchangeFailure::ShortAnswer:
    case ExchangeFailure::BadCheck:
    case ExchangeFailure::WrongEcho:
    case ExchangeFailure::EchoDiffers:
    case ExchangeFailure::Exception:
        m_unanswered = 0;
        break;
    }
    if (m_unanswered < kLinkProbes)
        return false;
    // The parameters may be what the drive does not answer: the link
    // check's probe decides.
    m_unanswered = 0;
    return !driveAnswers();
}

bool LinkLossWatch::answersLate() const
{
    return countedLateAnswers(m_heardBefore).size() >= kLateAnswersNamed;
}

QString LinkLossWatch::answersLateText() const
{
    // The longest answer time heard as it came; only the answers found
    // waiting, when no other was heard.
    int answerMs = 0;
    int waitedMs = 0;
    int timeoutMs = Link.CommTimeout;
    for (const LinkState::LateAnswer &a : countedLateAnswers(m_heardBefore)) {
        (a.timed ? answerMs : waitedMs) = qMax(a.timed ? answerMs : waitedMs, a.answerMs);
        timeoutMs = a.timeoutMs;
    }
    if (answerMs == 0)
        answerMs = waitedMs;
    // About: to the next ten milliseconds.
    const int about = (answerMs + 9) / 10 * 10;
    return LangText(QStringLiteral("WorkingRep"), QStringLiteral("AnswersLate"),
                    QStringLiteral("The drive answers in about %1 ms, later than the time-out of %2 ms. Set a "
                                   "longer time-out in the communication settings."))
        .arg(about)
        .arg(timeoutMs);
}

QString LinkFailureText(const LinkLossWatch &watch)
{
    if (!watch.answersLate())
        awaitEarlierAnswer();
    return watch.answersLate() ? watch.answersLateText() : Msg(3);
}

void UpdateBusyLock()
{
    SharedActions::instance().setBusy(Monitor.MonitorRunning);
}

} // namespace qvl
