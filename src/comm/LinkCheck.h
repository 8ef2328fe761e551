#pragma once
// The link check that every command needing the drive runs first, and the
// busy lock that keeps the user off the main window while monitoring samples
// the drive.

namespace qvl {

struct ExchangeResult;

// Opens the configured port and reads "0000" to prove that a drive answers
// (asked up to kLinkProbes times); enables or disables the commands that
// need the drive. True with the port left open for the caller. False when
// monitoring runs (nothing touched), when the port cannot be opened or when
// no probe was answered (port closed).
inline constexpr int kLinkProbes = 2;
bool CheckCommunication();

// The link check's probe on the open port ("0000" read, asked up to
// kLinkProbes times): true when the drive answered.
bool probeAnswered();

// A run of requests (the selected transfers) takes the link as lost by the
// link check's rule: once kLinkProbes requests in a row got no answer at all
// (nothing came, nothing could be sent, or the port failed), the link
// check's probe is asked; unanswered, the link is lost. An answer of any
// kind, even a refusal or a bad one, shows that the link works.
class LinkLossWatch {
public:
    // After each request: true once the link counts as lost.
    bool lost(const ExchangeResult &result);

private:
    int m_unanswered = 0;
};

// Follows Monitor.MonitorRunning: while it is set the main window takes no
// input and the table's pop-up menu does not open by itself.
void UpdateBusyLock();

} // namespace qvl
