/*
 * A timer polls the active modal window and measures how long the same one stays in front; its
 * ticks also arrive inside the modal's own event loop. Past the limit it acts in two stages on
 * separate ticks: it fails the test and closes the window, then ends it by force if it is still
 * there.
 */
#include "support/ModalWatchdog.h"

#include <QApplication>
#include <QDialog>
#include <gtest/gtest.h>

#include "support/WindowReport.h"

namespace qvl::test {

ModalWatchdog::ModalWatchdog(std::chrono::milliseconds limit, std::chrono::milliseconds period)
    : m_limitMs(limit.count())
{
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    m_timer.start(period);
}

void ModalWatchdog::check()
{
    QWidget *modal = QApplication::activeModalWidget();
    // A nested modal, or a return to the outer one, restarts the time and allows a new report.
    if (modal != m_window) {
        m_window = modal;
        m_shown.start();
        m_reported = false;
        return;
    }
    if (!modal || m_shown.elapsed() < m_limitMs)
        return;
    auto *dialog = qobject_cast<QDialog *>(modal);
    if (!m_reported) {
        m_reported = true;
        ADD_FAILURE() << "A modal window stayed open " << m_shown.elapsed() / 1000
                      << " s and nothing in the test closed it: " << windowReport(modal).toStdString()
                      << "\nWindows open:\n"
                      << openWindowsReport().toStdString();
        // As the user's Escape does.
        if (dialog)
            dialog->reject();
        else
            modal->close();
        // Leaves the window one period to go; the forced end calls QDialog::done by its qualified
        // name, which bypasses an override.
        return;
    }
    // It refused to close: end its loop.
    if (dialog)
        dialog->QDialog::done(QDialog::Rejected);
    else
        modal->hide();
}

} // namespace qvl::test
