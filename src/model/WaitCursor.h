#pragma once
// The hourglass while a long step works, when there is a screen to show it
// on; the previous cursor comes back when the scope ends, also on an exception.

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace qvl {

class WaitCursor {
public:
    WaitCursor() : m_on(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_on)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor()
    {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_on;
};

} // namespace qvl
