#pragma once
// A button worked the way an assistive tool (a screen reader, an automation
// tool) works it: through its accessible actions, which reach a button of a
// hidden window as well. A check box or radio button is toggled with the
// "toggle" action, which changes the state without a click; a push button
// is pressed with the "press" action.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace qvl::test {

inline void toggleAccessibly(QAbstractButton *button)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(a && a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

inline void pressAccessibly(QAbstractButton *button)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
    ASSERT_TRUE(a && a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// An item of a menu pressed through its accessible action, which reaches a
// window blocked by a modal one, as a screen reader or an automation tool
// presses it.
inline void pressMenuItemAccessibly(QMenu *menu, QAction *item)
{
    QAccessibleInterface *m = QAccessible::queryAccessibleInterface(menu);
    ASSERT_TRUE(m);
    for (int k = 0; k < m->childCount(); ++k) {
        QAccessibleInterface *c = m->child(k);
        if (c && c->object() == item) {
            ASSERT_TRUE(c->actionInterface());
            c->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            return;
        }
    }
    FAIL() << "no accessible item " << item->objectName().toStdString();
}

} // namespace qvl::test
