#pragma once
// The transfer window: one whole-table import, export or comparison, started
// by the user with Start, with a status line, a progress bar, Cancel during
// the run and OK after it. The run itself is TransferRun; this window shows
// it and passes its buttons on. It follows the run at the display's pace:
// the events run once a frame, not once a row, and the progress bar moves
// ten times a second. The selected transfers show their loops here too.

#include <QDialog>
#include <QPointer>

#include "table/Transfer.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qvl {

class TResultForm1;

class TWorkBar : public QDialog, public TransferView, public StepWindow {
    Q_OBJECT

public:
    explicit TWorkBar(QWidget *owner);
    ~TWorkBar() override;

    TransferRun Run{*this};

    QLabel *Label1, *Label2, *Label3, *Label4;
    QProgressBar *ProgressBar1;
    QPushButton *StBtn, *Button1, *Button2;

    // Where the window is centred on every show (the main window).
    QWidget *CentreOver = nullptr;

    void FormShow();
    void ApplyWorkBarLanguage();
    void StBtnClick();
    void Button1Click();
    void Button2Click() { accept(); }

    // TransferView
    void setStatus(const QString &text) override;
    void setHint(const QString &text, bool visible) override;
    void setProgress(int percent) override;
    void setRunning(bool running) override;
    void repaintNow() override;
    void processEvents() override;
    void showCompletion() override;
    void closeWindow() override;

    // StepWindow: the selected transfers show their loop here, modal, with
    // the status line, the bar and Cancel of a run.
    void openSteps(int workMode) override;
    bool step(int percent) override;
    void closeSteps() override;

    // One frame of the display the window is on, milliseconds.
    int framePeriodMs() const;
    // How often the bar moves during a run, milliseconds: each redraw holds
    // the thread that runs the line for about half a millisecond, which once
    // a frame would lengthen a transfer by some 3 %.
    static constexpr int kBarPeriodMs = 100;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    // The window active when a selected transfer's loop opened this one.
    QPointer<QWidget> m_stepsFrom;
    // The caller's result window of this showing; its caller deletes it
    // after the window is hidden.
    QPointer<TResultForm1> m_result;
    // The run's progress, shown when the bar next moves.
    int m_progress = 0;
    // The program clock's tick of the last frame; none yet in this run.
    quint32 m_frameAt = 0;
    bool m_framed = false;
    // The display's frame, taken at the start of a run.
    int m_frameMs = 16;
    // The program clock's tick when the bar last moved; not yet in this run.
    quint32 m_barAt = 0;
    bool m_barMoved = false;
};

// The one transfer window, for the program's life (null before it is made).
extern TWorkBar *WorkBar;

} // namespace qvl
