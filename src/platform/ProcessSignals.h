#pragma once
// What the program does with the signals the system sends it.
//
// A write past the file-size limit (RLIMIT_FSIZE) must fail as a write to a
// full disk fails, with an error (EFBIG), and go the same way: the old file
// stays, the temporary file goes, the user is told. By default the system
// ends the process instead (SIGXFSZ), losing every unsaved change.
//
// The end of the session or of the terminal (SIGTERM, SIGHUP) is not handled
// in the signal handler, which only writes the signal's number into a pipe:
// the event loop reads it and the program ends in order from there.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace qvl {

// The program's end has begun: the end of the session (SIGTERM, SIGHUP),
// or Exit once its questions are answered. From then on nobody answers the
// program: a box goes to the log and takes the answer of a box closed
// unanswered, at once; a drive operation still running stops at its next
// step (a monitoring run at its next sample, a transfer between two rows,
// the Key Pad at its next poll) and says what it left undone where the next
// start finds it; a kept file offered meanwhile stays. A new main window
// clears it.
bool programEnding();
void setProgramEnding(bool ending);

// The program's signal set-up, made first thing in main(), before anything
// is written: a write past the file-size limit fails with EFBIG instead of
// ending the process.
void SetUpProgramSignals();

// For the object's life, SIGTERM and SIGHUP reach `ended` with the signal's
// number through the event loop of the thread that made it, once for each
// signal; afterwards they end the process again as by default. One at a time.
class EndRequestSignals final : public QObject {
    Q_OBJECT

public:
    explicit EndRequestSignals(std::function<void(int signal)> ended);
    ~EndRequestSignals() override;
    EndRequestSignals(const EndRequestSignals &) = delete;
    EndRequestSignals &operator=(const EndRequestSignals &) = delete;

    // False when the pipe could not be made (the signals keep their default).
    bool active() const { return m_notifier != nullptr; }

private:
    void readSignals();

    std::function<void(int)> m_ended;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace qvl
