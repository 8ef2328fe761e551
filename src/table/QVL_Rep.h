#pragma once
// The communication result window: the report of a whole-table transfer, a
// comparison, the drive information or the trip information, with Save and
// Copy. Each caller makes one before its run, points ResultForm1 at it, lets
// the run fill its report, shows it when the outcome calls for it and
// deletes it.

#include <QDialog>

#include "table/ResultReport.h"

class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;

namespace qvl {

class TResultForm1 : public QDialog {
    Q_OBJECT

public:
    explicit TResultForm1(QWidget *owner);
    ~TResultForm1() override;

    // What the runs write; shown when the window shows.
    ResultReport Report;

    QPlainTextEdit *ResultDisp;
    QPushButton *Button1; // Print
    QPushButton *Button2; // Save
    QMenu *PopupMenu1;
    QAction *PopRepCopy;
    QString PrintTitle;

    // Docks the window under `main`, loads the texts, shows the report.
    void FormShow();
    void ApplyResultLanguage();
    void PopRepCopyClick();
    // Save: the automatic save or the save dialog.
    SaveOutcome Button2Click();

    // Where the window docks (the main window); null: where it is.
    QWidget *DockUnder = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    // As wide as the report's widest line within the screen, never narrower
    // than the window is.
    int widthForText() const;
};

// The result window of the current run; null between runs.
extern TResultForm1 *ResultForm1;

} // namespace qvl
