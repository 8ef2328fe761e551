#pragma once
// The last guard of a test program against a wait without end. A modal
// window waits in its own event loop until something closes it; when no
// helper does (the helper's step failed first, or the window is not the one
// it expected), the test would wait for ever. The watchdog fails the running
// test when the same modal window stays up longer than its limit, naming what
// the window and the others open show, and closes it as Escape would (or,
// when it refuses, ends it), so the test runs on to its end.
//
// TestMain installs one for every test program; its limit lies well beyond
// any window a test works and well within the test's time-out.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QWidget;

namespace qvl::test {

class ModalWatchdog : public QObject {
public:
    explicit ModalWatchdog(std::chrono::milliseconds limit,
                           std::chrono::milliseconds period = std::chrono::milliseconds(250));

private:
    void check();

    qint64 m_limitMs;
    QTimer m_timer;
    QPointer<QWidget> m_window;
    QElapsedTimer m_shown;
    bool m_reported = false;
};

} // namespace qvl::test
