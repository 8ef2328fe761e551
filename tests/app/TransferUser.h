#pragma once
// A user at the transfer window and the result window, for tests that run a
// whole-table command: presses Start, OK after the run, and closes the result
// window after reading it.

#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QPlainTextEdit>
#include <QTimer>

#include "table/QVL_Rep.h"
#include "table/Working.h"

namespace qvl::test {

class UserAtTheWindows : public QObject {
public:
    UserAtTheWindows()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(5);
    }
    int runs = 0;
    QStringList results; // the result windows' texts
    bool cancelBeforeStart = false;

private:
    void poll()
    {
        if (WorkBar && WorkBar->isVisible()) {
            if (cancelBeforeStart && WorkBar->Button1->isVisible()) {
                WorkBar->Button1->click();
                return;
            }
            if (WorkBar->Button2->isVisible()) {
                WorkBar->Button2->click();
                return;
            }
            if (WorkBar->StBtn->isVisible() && WorkBar->StBtn->isEnabled() && !WorkBar->Run.Running) {
                ++runs;
                WorkBar->StBtn->click();
            }
            return;
        }
        if (ResultForm1 && ResultForm1->isVisible()) {
            results.append(ResultForm1->ResultDisp->toPlainText());
            ResultForm1->close();
        }
    }
    QTimer m_timer;
};

} // namespace qvl::test
