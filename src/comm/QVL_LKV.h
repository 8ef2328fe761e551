#pragma once
// The keypad window "Key Pad": a picture of the drive's operation panel with
// its four-character display, seven lamps and six keys, polled while it is
// shown (comm/Keypad.h holds the loop and the keys). The main window shows
// it modally with ShowKeyPad().

#include <QDialog>
#include <QPointer>

#include "comm/Keypad.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QTimer;

namespace qvl {

// Seven-segment characters drawn from the glyph table, with their points.
class SegmentDisplay : public QWidget {
    Q_OBJECT
public:
    SegmentDisplay(Qt::Alignment alignment, QWidget *parent);
    QString text() const { return m_text; }
    void setText(const QString &text);

signals:
    void doubleClicked();
    void rightPressed(const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QString m_text;
    Qt::Alignment m_alignment;
};

// A key of the panel picture: left button presses and releases, right
// button opens the pop-up menu.
class KeyArea : public QWidget {
    Q_OBJECT
public:
    KeyArea(const QString &caption, QWidget *parent);

signals:
    void leftPressed();
    void released();
    void rightPressed(const QPoint &globalPos);

protected:
    QSize sizeHint() const override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QString m_caption;
    bool m_down = false;
};

// A lamp of the panel picture: its light and its caption. Hidden until lit.
class PanelLamp : public QWidget {
    Q_OBJECT
public:
    PanelLamp(const QString &caption, QWidget *parent);
    // What the light and the whole caption need.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_caption;
};

class TRunPLKV : public QDialog, public KeypadView {
    Q_OBJECT

public:
    explicit TRunPLKV(QWidget *owner = nullptr);
    ~TRunPLKV() override;

    QLabel *Image2;
    SegmentDisplay *FLED;
    SegmentDisplay *FCLabel;
    PanelLamp *FRUN, *FVEC, *FECN, *FMON, *FPRG, *FPC, *FPF;
    KeyArea *PaintBoxRunLKV, *PaintBoxStopLKV, *PaintBoxMonLKV, *PaintBoxUpLKV, *PaintBoxDownLKV,
        *PaintBoxEntLKV;
    QLabel *Label1;
    QLabel *Unit2005;
    QMenu *PopupMenu2;
    QAction *LKVDirectFC, *LKVExit, *LKVOnLine, *LKVOffLine;
    QLineEdit *Edit1;
    QTimer *Timer1;
    QTimer *Timer2;

    KeypadSession &session() { return m_session; }

    // The display window of the panel picture, around FLED.
    static QRect displayWindow();

    void FormCreate();
    void ApplyKeyPadLanguage();
    void FormShow();
    void FormActivate();
    void Timer1Timer();
    void Timer2Timer();
    void FCLabelDblClick();
    void LKVExitClick();
    void FormClose();

    // KeypadView
    void refresh() override;
    void setBlinkRunning(bool running) override;
    void closeWindow() override;
    bool showCloseWarning() override;
    void focusDirectInput() override;

    // The close warning while it is shown (tests answer it).
    QPointer<QMessageBox> closeWarningBox() const { return m_warningBox; }

    void done(int r) override;
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void openPopup(const QPoint &globalPos);
    PanelLamp *makeLamp(const char *name, const QString &caption, const QRect &geometry);

    KeypadSession m_session;
    QPointer<QMessageBox> m_warningBox;
    bool m_armed = false;
    bool m_closing = false;
};

// The keypad window of the run, made on first use.
extern QPointer<TRunPLKV> RunPLKV;
// What the main window's "Key Pad" runs: shows the keypad modally; returns
// when it has closed.
void ShowKeyPad(QWidget *owner = nullptr);

} // namespace qvl
