// What only the keypad window does: drawing the display, the blink timer,
// the panel's layout with the drive's lamps lit, and the whole road from show
// to close against the simulated drive, with the close warning shown beside
// the running loop.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <functional>

#include <QApplication>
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
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/WindowReport.h"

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

// Starts the drive and links COM1 to it: the maker's protocol at 19200 bps.
bool serveOnCom1(LinkFixture &fixture, drivesim::SimulatedDrive &drive)
{
    QString error;
    if (!drive.start(&error)) {
        ADD_FAILURE() << error.toStdString();
        return false;
    }
    fixture.writeIni("Ports", {"COM1=" + drive.portPath()});
    fixture.writeIni("Comms", {"Prtocol=0", "Baudrate=4", "Parity=1", "Delay=1000"});
    ListCommPorts();
    LoadCommSettings();
    return true;
}

// Runs the event loop until `step` says it is done (it runs every 20 ms,
// inside the keypad's own loop once that polls) or a minute has passed: then
// the test fails with what the windows show.
bool runSteps(const std::function<bool()> &step)
{
    QEventLoop wait;
    QTimer poll;
    poll.setInterval(20);
    bool done = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!done && step()) {
            done = true;
            wait.quit();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&wait] {
        ADD_FAILURE() << "Still waiting after a minute. Windows open:\n" << openWindowsReport().toStdString();
        wait.quit();
    });
    poll.start();
    deadline.start(60000);
    wait.exec();
    return done;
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
    ASSERT_TRUE(serveOnCom1(fixture, drive));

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

    w.show();
    runSteps([&] { return step == 4 && !w.isVisible() && !w.session().loopRunning(); });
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

QList<QWidget *> shownControls(TRunPLKV &w)
{
    QList<QWidget *> controls;
    for (QWidget *c : std::initializer_list<QWidget *>{
             w.FLED, w.FRUN, w.FVEC, w.FECN, w.FMON, w.FPRG, w.FPC, w.FPF, w.PaintBoxRunLKV, w.PaintBoxStopLKV,
             w.PaintBoxMonLKV, w.PaintBoxUpLKV, w.PaintBoxDownLKV, w.PaintBoxEntLKV, w.Label1, w.Unit2005}) {
        if (c->isVisible())
            controls.append(c);
    }
    return controls;
}

// The picture of the display window as the user sees it, with the lamps as
// they are or all hidden.
QImage displayPicture(TRunPLKV &w, bool withLamps)
{
    QList<QWidget *> hidden;
    for (QWidget *lamp : std::initializer_list<QWidget *>{w.FRUN, w.FVEC, w.FECN, w.FMON, w.FPRG, w.FPC, w.FPF}) {
        if (!withLamps && lamp->isVisible()) {
            lamp->hide();
            hidden.append(lamp);
        }
    }
    const QImage picture = w.grab(TRunPLKV::displayWindow()).toImage();
    for (QWidget *lamp : hidden)
        lamp->show();
    return picture;
}

// Lit segment pixels in each of the four character cells of the display.
std::array<int, 4> litPerCell(TRunPLKV &w, const QImage &picture)
{
    const QRect cells = w.FLED->geometry().translated(-TRunPLKV::displayWindow().topLeft());
    std::array<int, 4> lit{};
    for (int y = cells.top(); y <= cells.bottom(); ++y)
        for (int x = cells.left(); x <= cells.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 120)
                ++lit[static_cast<size_t>(qBound(0, (x - cells.left()) * 4 / cells.width(), 3))];
        }
    return lit;
}

TEST(KeypadWindowPty, NoLampCaptionOrKeyCoversTheDisplayOrAnotherControl)
{
    LinkFixture fixture;
    setClock(nullptr);
    // A desktop font larger than the default, for this test only.
    struct DesktopFont {
        const QFont before = QApplication::font();
        DesktopFont()
        {
            QFont large = before;
            large.setPointSize(14);
            QApplication::setFont(large);
        }
        ~DesktopFont() { QApplication::setFont(before); }
    } desktopFont;
    drivesim::TypeTable types;
    QString typeDir;
    ASSERT_TRUE(loadKeypadType(fixture.folder.path(), types, &typeDir));
    // The unit indicator is shown too.
    IniFile(App.TypeInfoIniPath).writeInteger("Setup", "Unit", 1);
    QVLOption.LedDispTime.Position = 0; // phase A only

    drivesim::SimulatedDrive drive(drivesim::DriveConfig(), types);
    auto panel = drivesim::installPanel(drive);
    ASSERT_TRUE(serveOnCom1(fixture, drive));

    struct Pattern {
        const char *panel; // the ten FC10 bytes
        const char *shown; // FLED's glyphs
        quint8 lamps;
    };
    const Pattern patterns[] = {
        {"BF073F3FBF073F3F0101", "7=00", LampRun}, // the drive's 70.00
        {"BF073F3FBF073F3F0303", "7=00", LampRun | LampVec},
        {"FFFFFFFFFFFFFFFF1F1F", "(((8", LampRun | LampVec | LampEcn | LampMon | LampPrg},
        {"FFFFFFFFFFFFFFFFFFFF", "(((8", 0xDF}, // every lamp, every segment and point
        {"5B063F3F5B063F3FC0C0", "1200", LampPc | LampPf},
    };

    TRunPLKV w;
    // Checks one pattern once the window shows it.
    const auto check = [&](const Pattern &p) {
        SCOPED_TRACE(p.panel);
        const QList<QWidget *> controls = shownControls(w);
        EXPECT_EQ(controls.size(), 9 + std::popcount(p.lamps));
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const QWidget *a = controls[i];
            const std::string name = a->objectName().toStdString();
            EXPECT_TRUE(w.rect().contains(a->geometry())) << name;
            // A lamp's caption, a key's or the close label's text fits its control.
            EXPECT_LE(a->sizeHint().width(), a->width()) << name;
            EXPECT_LE(a->sizeHint().height(), a->height()) << name;
            if (a != w.FLED) {
                EXPECT_FALSE(a->geometry().intersects(TRunPLKV::displayWindow())) << name;
            }
            for (qsizetype j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(a->geometry().intersects(controls[j]->geometry()))
                    << name << " " << controls[j]->objectName().toStdString();
        }
        // What the display shows is the same with the lamps lit or not, and
        // every character is drawn.
        const QImage shown = displayPicture(w, true);
        EXPECT_TRUE(shown == displayPicture(w, false));
        const std::array<int, 4> lit = litPerCell(w, shown);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_GT(lit[c], 0) << c;
    };
    // The same digits with and without their points.
    std::array<int, 4> plain{}, pointed{};

    w.show();
    EXPECT_EQ(w.size(), QSize(203, 311));
    EXPECT_TRUE(w.Unit2005->isVisible());
    size_t next = 0;
    int phase = 0;
    const bool finished = runSteps([&] {
        // The steps run inside the keypad's loop, between two of its passes.
        if (!w.session().loopRunning())
            return phase == 3 && !w.isVisible();
        if (phase == 0) {
            if (next < std::size(patterns)) {
                const Pattern &p = patterns[next];
                if (w.FLED->text() == QLatin1String(p.shown) && w.session().lamps() == p.lamps) {
                    check(p);
                    ++next;
                }
                if (next < std::size(patterns))
                    panel->setScript(QByteArray::fromHex(patterns[next].panel));
                return false;
            }
            panel->setScript(QByteArray::fromHex("7F7F7F7F7F7F7F7F0000"));
            phase = 1;
        } else if (phase == 1 && w.FLED->text() == "8888") {
            plain = litPerCell(w, displayPicture(w, true));
            panel->setScript(QByteArray::fromHex("FFFFFFFFFFFFFFFF0000"));
            phase = 2;
        } else if (phase == 2 && w.FLED->text() == "(((8") {
            pointed = litPerCell(w, displayPicture(w, true));
            click(w.Label1);
            phase = 3;
        }
        return false;
    });
    ASSERT_TRUE(finished);
    for (int i = 0; i < 100 && w.session().loopRunning(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(next, std::size(patterns));
    for (size_t c = 0; c < 3; ++c)
        EXPECT_GT(pointed[c], plain[c]) << c;
    EXPECT_EQ(pointed[3], plain[3]); // the fourth character's point is never shown
    drive.stop();
}

} // namespace
