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
bool CheckCommunication();

// The link check's probe on the open port ("0000" read, asked up to
// kLinkProbes times): true when the drive answered it, or answered it or an
// earlier request late (waited for as long as such an answer may come).
bool probeAnswered();

// What one run of requests (a transfer, a selected transfer, a comparison,
// a monitoring run, the Key Pad) watches of the link besides each answer:
//
// - The link is lost by the link check's rule: once kLinkProbes requests in
//   a row got no answer at all (nothing came, nothing could be sent, or the
//   port failed), the link check's probe is asked; unanswered, the link is
//   lost. An answer of any kind, even a refusal, a bad one or a late answer
//   to an earlier request, shows that the link works.
// - The drive answers later than the time-out: kLateAnswersNamed late
//   answers came during the run, while its last kLateAnswersWithin
//   requests went out. The run then stops and says so (answersLateText): a
//   slow drive, a converter or radio link that adds delay, or a time-out
//   set too short.
inline constexpr int kLateAnswersNamed = 3;
inline constexpr int kLateAnswersWithin = 100;
class LinkLossWatch {
public:
    // The run starts: the late answers heard from now on are its.
    LinkLossWatch();
    // After each request: true once the link counts as lost.
    bool lost(const ExchangeResult &result);
    // True once the drive keeps answering later than the time-out.
    bool answersLate() const;
    // "The drive answers in about N ms, later than the time-out of T ms. Set
    // a longer time-out in the communication settings."
    QString answersLateText() const;

private:
    int m_unanswered = 0;
    quint64 m_heardBefore = 0;
};

// The words for a drive command that could not start its run on the link
// (a read or write before it failed): the drive's answer time when the
// answers heard since `watch` began, the last failed request's waited for as
// long as it may still come, keep coming after the time-out; else the link
// message.
QString LinkFailureText(const LinkLossWatch &watch);

// Follows Monitor.MonitorRunning: while it is set the main window takes no
// input and the table's pop-up menu does not open by itself.
void UpdateBusyLock();

} // namespace qvl
