#pragma once
// The link check that every command needing the drive runs first, and the
// busy lock that keeps the user off the main window while monitoring samples
// the drive.

#include <QString>
#include <QtGlobal>

namespace qvl {

struct ExchangeResult;

// Opens the configured port and reads "0000" to prove that a drive answers
// (asked up to kLinkProbes times); enables or disables the commands that
// need the drive. True with the port left open for the caller. False when
// monitoring runs or an exchange is on the line (nothing touched), when the
// port cannot be opened or when no probe was answered (port closed).
inline constexpr int kLinkProbes = 2;
// The drive counts as not answering only once the line has been silent for
// this many time-outs since the first request it left unanswered.
inline constexpr int kLinkSilenceTimeouts = 20;
bool CheckCommunication();

// The link check's probe on the open port ("0000" read, asked up to
// kLinkProbes times): true when the drive answered it, or answered it or an
// earlier request late (waited for until the line has been silent for
// kLinkSilenceTimeouts time-outs).
bool probeAnswered();

// What one run of requests (a transfer, a selected transfer, a comparison,
// a monitoring run, the Key Pad) watches of the link besides each answer:
//
// - The link is lost by the link check's rule: once kLinkProbes requests in
//   a row got no answer at all (nothing came, nothing could be sent, or the
//   port failed), the link check's probe is asked; unanswered, the link is
//   lost. An answer of any kind, even a refusal, a bad one or a late answer
//   to an earlier request, shows that the link works.
// - The drive answers later than the time-out as a rule, not now and then:
//   of the run's last requests whose answer is known, the last
//   kLateInARow, or kLateOfLast of the last kLastRequests, were answered
//   late. The run then stops and says so (answersLateText): a slow drive,
//   a converter or radio link that adds delay, or a time-out set too short.
//   An answer that came late only because it waited behind the late answer
//   to an earlier request counts for neither side; a few late answers among
//   prompt ones fail their own requests, and the run goes on.
inline constexpr int kLateInARow = 3;
inline constexpr int kLateOfLast = 5;
inline constexpr int kLastRequests = 8;
class LinkLossWatch {
public:
    // The run starts: the requests sent from now on are its.
    LinkLossWatch();
    // After each request: true once the link counts as lost.
    bool lost(const ExchangeResult &result);
    // True once the drive answers later than the time-out as a rule.
    bool answersLate() const;
    // The last request of the run whose answer is known (a probe too) was
    // answered late.
    bool lastAnswerLate() const;
    // "The drive answers in about N ms, later than the time-out of T ms. Set
    // a longer time-out in the communication settings." N is the drive's own
    // time: from the sending of a request that had nothing awaited before
    // it to its answer.
    QString answersLateText() const;

private:
    int m_unanswered = 0;
    quint64 m_firstRequest = 0;
};

// The words for a drive command that could not start its run on the link
// (a read or write before it failed): the drive's answer time when, the last
// failed request's answer waited for as long as it may still come, the
// requests since `watch` began were answered late as a rule or the last of
// them was; else the link message.
QString LinkFailureText(const LinkLossWatch &watch);

// Follows Monitor.MonitorRunning: while it is set the main window takes no
// input and the table's pop-up menu does not open by itself.
void UpdateBusyLock();

} // namespace qvl
