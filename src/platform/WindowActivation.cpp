/*
 * Judges a focus change by finding the top-level widget behind the previous window, and reports
 * open modal dialogs.
 */
#include "platform/WindowActivation.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

namespace qvl {

bool isActivationFromProgramWindow(QWindow *previous)
{
    if (!previous)
        return false;
    QWidget *from = nullptr;
    // A window without a top-level widget leaves `from` null and does not count.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->windowHandle() == previous)
            from = w;
    return from && !qobject_cast<QMessageBox *>(from) && !qobject_cast<QFileDialog *>(from);
}

bool aModalDialogIsOpen()
{
    return QApplication::activeModalWidget() != nullptr;
}

} // namespace qvl
