#pragma once
// A check box or radio button toggled the way an assistive tool toggles it:
// its accessible "toggle" action, which changes the state without a click.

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

} // namespace qvl::test
