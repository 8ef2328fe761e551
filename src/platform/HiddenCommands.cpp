/*
 * Switches a window's buttons off while the window is hidden and gives them their earlier state
 * back at its next showing. A helper object, owned by the window as its QObject parent, filters
 * the window's events: a hide records which buttons were enabled and disables them all, and a show
 * enables just the recorded ones.
 */
#include "platform/HiddenCommands.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace qvl {

namespace {

class CommandsOffWhileHidden final : public QObject {
public:
    CommandsOffWhileHidden(QWidget &window, const QList<QAbstractButton *> &commands)
        : QObject(&window), m_window(window)
    {
        for (QAbstractButton *b : commands)
            m_commands.append({b, false});
        window.installEventFilter(this);
        // A window made hidden is hidden until its first showing.
        if (!window.isVisible())
            turnOff();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // A window minimised and restored is not hidden between uses.
        if (watched != &m_window || e->spontaneous())
            return false;
        if (e->type() == QEvent::Hide)
            turnOff();
        else if (e->type() == QEvent::Show && m_off) {
            m_off = false;
            for (Command &c : m_commands)
                if (c.button && c.wasOn)
                    c.button->setEnabled(true);
        }
        return false;
    }

private:
    void turnOff()
    {
        // A second hide with no show between must not record again: the buttons are already off,
        // so wasOn would become false and the next show would enable nothing.
        if (m_off)
            return;
        m_off = true;
        for (Command &c : m_commands)
            if (c.button) {
                c.wasOn = c.button->isEnabled();
                c.button->setEnabled(false);
            }
    }

    struct Command {
        QPointer<QAbstractButton> button;
        bool wasOn;
    };
    QWidget &m_window;
    QList<Command> m_commands;
    bool m_off = false;
};

} // namespace

void offWhileHidden(QWidget &window, const QList<QAbstractButton *> &commands)
{
    new CommandsOffWhileHidden(window, commands);
}

} // namespace qvl
