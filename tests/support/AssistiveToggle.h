#pragma once
// A button worked the way an assistive tool (a screen reader, an automation
// tool) works it: through its accessible actions, which reach a button of a
// hidden window as well. A check box or radio button is toggled with the
// "toggle" action, which changes the state without a click; a push button
// is pressed with the "press" action.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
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

} // namespace qvl::test
