/*
 * Creates the print windows, gives them callbacks into the main window and carries out the print
 * commands. CreatePrintWindows must run first, since the commands work through the global window
 * pointers it sets and do nothing while those are null. The comment is copied into the page setup
 * before a window that uses it opens. An application-wide event filter connects the Print button
 * of result windows, wherever they are made.
 */
#include "app/PrintCommands.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPushButton>

#include "app/QVL_Main.h"
#include "print/PageSetup.h"
#include "print/QVL_Print.h"
#include "print/QVL_PrintMon.h"
#include "print/QVL_PrintOp.h"
#include "state/AppState.h"
#include "table/QVL_Rep.h"

namespace qvl {

namespace {

// The page setup shows the current set's comment; a comment staged by a
// file open is taken once.
void takeComment(TMain &main)
{
    // The cut applies to the copy; CommentsBuff keeps its full text.
    PageSetup.Comment = main.CommentsBuff.left(kCommentMaxLength);
    main.CommentsChk = false;
}

// Every communication result window, when it shows: its Print button is
// enabled exactly when the main window's Print is, and prints the report.
class ResultPrintHook final : public QObject {
public:
    // As a child of the main window the filter is deleted with it, which keeps the reference
    // m_main valid.
    ResultPrintHook(TMain &main) : QObject(&main), m_main(main) {}

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The filter sees the events of the whole application, so the cheap type test comes before
        // the cast.
        if (e->type() == QEvent::Show)
            if (auto *form = qobject_cast<TResultForm1 *>(watched))
                connectForm(*form);
        return QObject::eventFilter(watched, e);
    }

private:
    void connectForm(TResultForm1 &form)
    {
        // Copied at each show; a change of the main window's Print while the form is open is not
        // followed.
        form.Button1->setEnabled(m_main.Print->isEnabled());
        static const char kConnected[] = "qvlPrintConnected";
        // Without this mark a form shown twice would be connected twice, and one click would print
        // two copies.
        if (form.property(kConnected).toBool())
            return;
        form.setProperty(kConnected, true);
        TResultForm1 *f = &form;
        // The form is also the context object, so the connection ends with it. The text is read at
        // the click, not at the connection.
        QObject::connect(form.Button1, &QPushButton::clicked, f,
                         [f] { PrintResultText(f->Report.text(), f->PrintTitle); });
    }
    TMain &m_main;
};

} // namespace

void CreatePrintWindows(TMain &main)
{
    TMain *m = &main;
    auto *setup = new TPrintSetWindow(&main);
    PrintSetWindow = setup;
    setup->Hooks.MainFrame = [m] { return m->frameGeometry(); };
    // Edits go back to CommentsBuff, from which takeComment fills the page setup the next time;
    // otherwise they would be lost there.
    setup->Hooks.CommentEdited = [m](const QString &text) {
        m->CommentsBuff = text;
        // An edited comment makes a set from a file count as changed.
        if (App.FileLoaded && !m->ParaSaveOverWrite->isEnabled())
            m->setCommandEnabled(m->ParaSaveOverWrite, true);
    };
    setup->FormCreate();

    auto *window = new TPrintWindowA(&main);
    PrintWindowA = window;
    window->Hooks.MainFrame = [m] { return m->frameGeometry(); };
    window->Hooks.ShowHelp = [m] { m->MMItoolsHelpClick(); };
    window->Hooks.TakeComment = [m] { takeComment(*m); };
    window->Hooks.SetPrintCommandsEnabled = [m](bool enabled) {
        m->setCommandEnabled(m->Print, enabled);
        m->setCommandEnabled(m->PrintSetup, enabled);
    };
    window->FormCreate();

    auto *monitor = new TPrintWindowM(&main);
    PrintWindowM = monitor;
    monitor->Hooks.MainFrame = [m] { return m->frameGeometry(); };
    monitor->FormCreate();

    if (qApp)
        qApp->installEventFilter(new ResultPrintHook(main));
}

void PrintClick(TMain &main)
{
    if (!main.Print->isEnabled() || !PrintWindowA)
        return;
    // Must come before ShowReport, so that the report finds the current comment.
    takeComment(main);
    PrintWindowA->ShowReport();
}

void PrintSetupClick(TMain &main)
{
    if (!main.PrintSetup->isEnabled() || !PrintSetWindow)
        return;
    takeComment(main);
    PrintSetWindow->exec();
}

// Hidden windows are left alone, so their close handling does not run a second time.
void ClosePrintWindows()
{
    if (PrintWindowA && PrintWindowA->isVisible())
        PrintWindowA->close();
    if (PrintWindowM && PrintWindowM->isVisible())
        PrintWindowM->close();
}

} // namespace qvl
