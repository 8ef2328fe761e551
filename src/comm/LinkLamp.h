#pragma once
// The link lamp: the picture of the main window's first tool button
// (`ToolBline`). Image 2 while a transaction runs, 1 when idle (Timer1 sets
// it 300 ms after the last transaction started), 0 after a failed open or a
// failed transaction (Timer1 is then stopped, so 0 stays until the next
// transaction). The main window binds the button's picture to imageChanged
// with a direct connection and repaints at once.

#include <QObject>
#include <QTimer>

namespace qvl {

class LinkLamp final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int image READ image NOTIFY imageChanged)

public:
    enum Image { Error = 0, Idle = 1, Busy = 2 };

    static LinkLamp &instance();

    int image() const { return m_image; }
    void setImage(int image);

    // One shot, 300 ms; its handler shows the idle picture.
    QTimer Timer1;
    void Timer1Timer();

    // A transaction starts: busy picture, Timer1 restarted.
    void transactionStarted();
    // A transaction or an open failed: error picture, Timer1 stopped.
    void failed();

    // Idle picture, timer stopped (tests).
    void reset();

Q_SIGNALS:
    void imageChanged(int image);

private:
    LinkLamp();
    int m_image = Idle;
};

} // namespace qvl
