// What only the keypad window does: drawing the display, the blink timer,
// and the whole road from show to close against the simulated drive, with
// the close warning shown beside the running loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "CommTestSupport.h"
#include "DrivePanel.h"
#include "SimulatedDrive.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/QVL_LKV.h"
#include "model/Datas.h"
#include "platform/Clock.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

using namespace qvl;
using namespace qvl::test;

namespace {

int litPixels(QWidget *w)
{
    const QImage img = w->grab().toImage();
    int lit = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            lit += c.red() > 200 && c.green() < 120 && c.alpha() > 0;
        }
    return lit;
}

TEST(KeypadWindow, DrawsTheSegmentsOfTheGlyphs)
{
    LinkFixture fixture;
    TRunPLKV w;
    w.FLED->setText("    ");
    EXPECT_EQ(litPixels(w.FLED), 0);
    w.FLED->setText("8888");
    const int eights = litPixels(w.FLED);
    EXPECT_GT(eights, 0);
    // With their points the same digits light more.
    w.FLED->setText("((((");
    EXPECT_GT(litPixels(w.FLED), eights);
    w.FLED->setText("coMe");
    EXPECT_GT(litPixels(w.FLED), 0);
}

TEST(KeypadWindow, BlinkTimerRunsOnlyWithABlinkTime)
{
    LinkFixture fixture;
    for (const int ms : {0, 260}) {
        TRunPLKV w;
        QVLOption.LedDispTime.Position = ms;
        w.FormShow();
        w.FormActivate();
        w.Timer1->stop();
        w.setBlinkRunning(true);
        // A timer of 0 ms would flip the phase at every idle moment.
        EXPECT_EQ(w.Timer2->isActive(), ms > 0) << ms;
        EXPECT_TRUE(w.session().phaseA());
    }
}

void click(QWidget *w)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

TEST(KeypadWindowPty, ShowsThePanelAndClosesAfterTheWarning)
{
    LinkFixture fixture;
    // The loop runs on real time here: the window's events must run.
    setClock(nullptr);
    const QString typeDir = fixture.folder.path() + "/dat/KX120_V100";
    drivesim::TypeTable types;
    ASSERT_TRUE(types.load(typeDir, nullptr));
    loadParameterRows(typeDir + "/KX120(Eng).inv");
    Model.CurrentInverter.TypeForm = "KX120";
    Model.CurrentInverter.CpuVer = "V100";
    {
        QFile f(typeDir + "/type.xml");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray xml = f.readAll();
        f.close();
        xml.replace("Property=\"Err9\" Value=\"0\"", "Property=\"Err9\" Value=\"1\"");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    }
    QVLOption.DisconAlarm.init(true);
    QVLOption.LedDispTime.Position = 260;

    drivesim::SimulatedDrive drive(drivesim::DriveConfig(), types);
    auto panel = drivesim::installPanel(drive);
    // "1200" with the RUN lamp in both phases.
    panel->setScript(QByteArray::fromHex("5B063F3F5B063F3F0101"));
    drive.setValue(0xFD01, 0x400);
    QString error;
    ASSERT_TRUE(drive.start(&error)) << error.toStdString();
    fixture.writeIni("Ports", {"COM1=" + drive.portPath()});
    fixture.writeIni("Comms", {"Prtocol=0", "Baudrate=4", "Parity=1", "Delay=1000"});
    ListCommPorts();
    LoadCommSettings();

    TRunPLKV w;
    int step = 0;
    bool keysShownWhileRunning = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        KeypadSession &s = w.session();
        switch (step) {
        case 0:
            if (w.FLED->text() == "1200" && w.FRUN->isVisible()) {
                keysShownWhileRunning = w.PaintBoxEntLKV->isVisible();
                click(w.Label1);
                step = 1;
            }
            break;
        case 1:
        case 3:
            if (QMessageBox *box = w.closeWarningBox()) {
                EXPECT_EQ(box->text(), Msg(137));
                click(w.Label1); // ignored while the warning is shown
                box->button(step == 1 ? QMessageBox::Cancel : QMessageBox::Ok)->click();
                ++step;
            }
            break;
        case 2:
            // Cancel: the loop goes on polling.
            if (!s.warningShown() && s.loopRunning()) {
                click(w.Label1);
                step = 3;
            }
            break;
        default:
            break;
        }
    });
    user.start();

    QEventLoop wait;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
    QTimer closed;
    closed.setInterval(20);
    QObject::connect(&closed, &QTimer::timeout, [&] {
        if (step == 4 && !w.isVisible() && !w.session().loopRunning())
            wait.quit();
    });
    w.show();
    closed.start();
    deadline.start(60000);
    wait.exec();
    // The loop may still be finishing inside the event loop above.
    for (int i = 0; i < 100 && w.session().loopRunning(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    EXPECT_EQ(step, 4);
    EXPECT_TRUE(keysShownWhileRunning);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.session().loopRunning());
    EXPECT_FALSE(w.PaintBoxEntLKV->isVisible());
    EXPECT_EQ(w.FLED->text(), "    ");
    EXPECT_EQ(Link.CommPortOpen, 0);
    drive.stop();
}

} // namespace
