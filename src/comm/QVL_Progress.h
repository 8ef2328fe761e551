#pragma once
// The progress window of the start-up: a bar and Cancel, shown while the
// start-up form searches the serial ports for a drive (and while the start-up
// logs in to the member site). The loops that show it read its cancelled
// flag after each step.

#include <QDialog>
#include <QPointer>

class QFrame;
class QProgressBar;
class QPushButton;

namespace qvl {

class TProgress : public QDialog {
    Q_OBJECT

public:
    explicit TProgress(QWidget *owner = nullptr);

    QFrame *Bevel1;
    QProgressBar *ProgressBar1;
    QPushButton *Button1;

    // Set by Cancel.
    quint8 Cancelled = 0;

    // Cancel: sets the flag and hides the window.
    void Button1Click();
    // Brings the (topmost) window to the front, where it is.
    void FormShow();

    // The window has no close box: Escape and the window manager's close do
    // nothing; only Cancel or the search closes it.
    void reject() override {}

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
};

// The progress window of the running start-up step.
extern QPointer<TProgress> StartupProgress;

} // namespace qvl
