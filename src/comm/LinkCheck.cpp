#include "comm/LinkCheck.h"

#include <algorithm>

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
// neither probe was answered in time, their answers are waited for until
// the line has been silent for kLinkSilenceTimeouts time-outs: a drive that
// answers late, even far later than an answer is waited for, is not a lost
// one.
namespace {

// The probe of "0000", or with `distinct`, of a number whose answer cannot
// pass for one awaited (probeRequest).
bool askWhetherTheDriveAnswers(bool distinct)
{
    ExchangeOptions options = linkExchangeOptions();
    options.answerUsed = false;
    for (int probe = 0; probe < kLinkProbes; ++probe) {
        Link.CommError = 0;
        const ExchangeResult r =
            distinct ? exchange(probeRequest(), options)
                     : exchangeNumber(QStringLiteral("0000"), QString(), QStringLiteral("R"), options);
        Link.CommError = r.status;
        if (r.ok() || r.earlierAnswers > 0)
            return true;
    }
    if (!awaitEarlierAnswer(kLinkSilenceTimeouts)) {
        // Silent for that long, the drive is not there: what it left
        // unanswered is not waited for when it is back.
        forgetAwaitedAnswers();
        return false;
    }
    Link.CommError = 0;
    return true;
}

} // namespace

bool probeAnswered()
{
    return askWhetherTheDriveAnswers(false);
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

// The link-loss probe: the link check's probe, of a number whose answer
// cannot pass for an awaited one's (the late answer to a run's request is
// heard as that one's for certain); its wait gives the line the time an
// answer to the requests it left unanswered may take.
bool driveAnswers()
{
    return askWhetherTheDriveAnswers(true);
}

// What is known of the answers to the run's last requests, the latest first:
// true for one that came late, false for one that came in time or not at
// all. Left out: requests whose answer may still come (awaited, or lost
// while the line is out of step), answers held back behind a late one or
// whose request is not known for certain, and (unless `probes`) the
// requests that only asked whether the drive answers.
QList<bool> knownAnswers(quint64 firstRequest, int most, bool probes)
{
    QList<bool> late;
    const quint64 last = nextRequestNumber() - 1;
    // The late answers and the awaited requests kept reach this far back.
    constexpr quint64 kLookBack = 128;
    for (quint64 n = last; n >= qMax<quint64>(firstRequest, 1) && n + kLookBack > last && late.size() < most;
         --n) {
        const AnswerHeard h = answerHeard(n);
        if (h.probe && !probes)
            continue;
        switch (h.kind) {
        case AnswerHeard::Kind::Awaited:
        case AnswerHeard::Kind::Lost:
        case AnswerHeard::Kind::HeldBack:
        case AnswerHeard::Kind::Uncertain:
            break;
        case AnswerHeard::Kind::Late:
            late.append(true);
            break;
        case AnswerHeard::Kind::Other:
            late.append(false);
            break;
        }
    }
    return late;
}

} // namespace

LinkLossWatch::LinkLossWatch() : m_firstRequest(nextRequestNumber()) {}

bool LinkLossWatch::lost(const ExchangeResult &result)
{
    switch (result.failure) {
    case ExchangeFailure::TimeOut:
    case ExchangeFailure::SendTimeOut:
    case ExchangeFailure::PortError:
    case ExchangeFailure::OutOfStep:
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
    const QList<bool> known = knownAnswers(m_firstRequest, kLastRequests, false);
    const int late = static_cast<int>(known.count(true));
    bool inARow = known.size() >= kLateInARow;
    for (int k = 0; inARow && k < kLateInARow; ++k)
        inARow = known[k];
    return inARow || late >= kLateOfLast;
}

bool LinkLossWatch::lastAnswerLate() const
{
    // The probes count here: what they heard is the drive's answer too.
    const QList<bool> known = knownAnswers(m_firstRequest, 1, true);
    return !known.isEmpty() && known.first();
}

QString LinkLossWatch::answersLateText() const
{
    // The drive's own answer time: that of the requests that went out with
    // nothing awaited before them, as heard (not found waiting) where there
    // are such; the middle one. The run's own first, else the last few
    // heard before it. Without any, the shortest time of the run's requests
    // that went out with others awaited, which is the nearest to the
    // drive's own.
    const quint64 last = nextRequestNumber() - 1;
    const auto answerTimes = [&](quint64 from, bool alone, bool timed) {
        QList<int> ms;
        for (const LinkState::LateAnswer &a : std::as_const(Link.LateAnswers))
            if (a.request >= from && a.request <= last && !a.heldBack && !a.uncertain && a.alone == alone &&
                a.timed == timed)
                ms.append(a.sinceSentMs);
        return ms;
    };
    QList<int> ms;
    for (const quint64 from : {m_firstRequest, quint64(0)}) {
        for (const bool timed : {true, false}) {
            ms = answerTimes(from, true, timed);
            if (from == 0)
                ms = ms.mid(qMax<qsizetype>(0, ms.size() - kLastRequests));
            if (!ms.isEmpty())
                break;
        }
        if (!ms.isEmpty())
            break;
    }
    int answerMs = 0;
    if (!ms.isEmpty()) {
        std::sort(ms.begin(), ms.end());
        answerMs = ms[ms.size() / 2];
    } else {
        for (const bool timed : {true, false}) {
            ms = answerTimes(m_firstRequest, false, timed);
            if (!ms.isEmpty()) {
                answerMs = *std::min_element(ms.cbegin(), ms.cend());
                break;
            }
        }
    }
    // About: to the next ten milliseconds.
    const int about = (answerMs + 9) / 10 * 10;
    return LangText(QStringLiteral("WorkingRep"), QStringLiteral("AnswersLate"),
                    QStringLiteral("The drive answers in about %1 ms, later than the time-out of %2 ms. Set a "
                                   "longer time-out in the communication settings."))
        .arg(about)
        .arg(Link.CommTimeout);
}

QString LinkFailureText(const LinkLossWatch &watch)
{
    if (!watch.answersLate())
        awaitEarlierAnswer(kLinkSilenceTimeouts);
    return watch.answersLate() || watch.lastAnswerLate() ? watch.answersLateText() : Msg(3);
}

void UpdateBusyLock()
{
    SharedActions::instance().setBusy(Monitor.MonitorRunning);
}

} // namespace qvl
