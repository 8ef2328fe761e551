// The start-up form's copies of the link routines: their request bytes, their
// own time-out, the detection's order of rows with its one-shot requests and
// its progress bar, and the port listing; on fake ports and the fake clock.
#include <gtest/gtest.h>

#include "CommTestSupport.h"
#include "comm/CommState.h"
#include "support/FakePort.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/LinkLamp.h"
#include "comm/StartupSearch.h"

using namespace qvl;
using namespace qvl::test;

namespace {

QByteArray bytes(const quint8 *b, int n)
{
    return QByteArray(reinterpret_cast<const char *>(b), n);
}

// A progress window that records the bar and can be cancelled.
class RecordingProgress final : public SearchProgress {
public:
    void open(const QString &caption) override { captions.append(caption); }
    void setPosition(int percent) override { positions.append(percent); }
    bool cancelled() const override { return cancelAt >= 0 && positions.size() > cancelAt; }
    void close() override { ++closed; }

    QStringList captions;
    QList<int> positions;
    int cancelAt = -1; // cancelled once that many positions were set
    int closed = 0;
};

TEST(StartupFrames, NoStationByteSlave251AndTheOneShotRequests)
{
    LinkFixture fixture;
    // The settings' station mode does not reach the start-up requests.
    RSset.setAppendNo(true);
    RSset.IdNmb = QStringLiteral("7");
    Link.ModbusSlaveAddr = 9;

    struct Case {
        const char *name;
        bool modbus;
        bool oneShot;
        const char *command;
        const char *data;
        const char *expected;
    };
    const Case cases[] = {
        {"maker read", false, false, "R", "", "2F 52 00 00 81"},
        {"maker read without start char", false, true, "R", "", "52 00 00 52"},
        {"maker write", false, false, "W", "2", "2F 57 03 11 00 02 9C"},
        {"modbus read of slave 251", true, false, "R", "", "FB 03 00 00 00 01 90 50"},
        // Five bytes, and the check of those five and a zero byte.
        {"modbus read without slave byte", true, true, "R", "", "03 00 00 00 01 01 B8"},
        {"modbus write", true, false, "P", "2", "FB 06 03 11 00 02 4C 10"},
        {"modbus write without slave byte", true, true, "P", "2", "06 03 11 00 02 40 21"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StartupLink link;
        link.NoStartChar = c.oneShot ? 1 : 0;
        quint8 buf[kFrameBufferSize];
        const QString comNo = QLatin1String(c.command) == QLatin1String("R") ? "0000" : "0311";
        const int n = c.modbus ? link.BuildModbusFrameByNo(comNo, c.data, buf, c.command)
                               : link.BuildMakerFrameByNo(comNo, c.data, buf, c.command);
        EXPECT_EQ(hexText(bytes(buf, n)), c.expected);
        EXPECT_EQ(link.NoStartChar, 0); // one shot
        EXPECT_EQ(Link.ModbusSlaveAddr, 9);
        EXPECT_EQ(RSset.NoStartChar, 0);
    }
}

class StartupTransaction : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = std::make_shared<FakePort>(fixture.folder.fakeClock);
        Link.CommHandle = port;
        Link.CommPortOpen = 1;
        Link.CommTimeout = 1000; // the settings' time-out is not the one used
        link.Delay = 50;
    }
    LinkFixture fixture;
    std::shared_ptr<FakePort> port;
    StartupLink link;
    quint8 status = 0;
};

TEST_F(StartupTransaction, WaitsTheFormsOwnTimeOutAndLeavesTheLampAlone)
{
    LinkLamp::instance().setImage(LinkLamp::Idle);
    EXPECT_EQ(link.TransactCommNo("0000", QString(), status, 0, "R"), 0u);
    EXPECT_EQ(status, 1);
    const quint32 waited = port->timeOf("rts off") - port->timeOf("write");
    EXPECT_GT(waited, 50u);
    EXPECT_LT(waited, 200u);
    EXPECT_EQ(LinkLamp::instance().image(), LinkLamp::Idle);
}

TEST_F(StartupTransaction, ReadsAMakerAnswerWithoutStationWhateverTheSettingsSay)
{
    RSset.setAppendNo(true);
    port->onWrite = [this](const QByteArray &) { port->feed(hex("2F 52 03 11 00 02 97"), 2); };
    EXPECT_EQ(link.TransactCommNo("0311", QString(), status, 0, "R"), 2u);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(hexText(port->writes.value(0)), "2F 52 03 11 95");

    // MODBUS: the answer of slave 251.
    port->onWrite = [this](const QByteArray &) { port->feed(hex("FB 03 02 00 02 E1 91"), 2); };
    qint16 v = 0;
    link.Protocol = 1;
    EXPECT_TRUE(link.readNumber("0311", &v));
    EXPECT_EQ(v, 2);
    EXPECT_EQ(Link.CommError, 0);
}

// Fake ports for every device opened: none answers, each one records what it
// was set to and what was written.
class DetectionOnFakePorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture.writeIni("Ports", {"COM1=fake1", "COM3=fake3"});
        setPortOpener([this](const QString &device, QString *) -> std::shared_ptr<SerialPort> {
            if (device == QLatin1String("fake1") || device == QLatin1String("fake3")) {
                auto p = std::make_shared<FakePort>(fixture.folder.fakeClock, device);
                opened.append(p);
                return p;
            }
            return nullptr;
        });
        link.Delay = 40;
        link.Progress = &progress;
    }
    // "19200/even: <writes>" for each open that wrote something.
    QStringList rows() const
    {
        QStringList out;
        for (const auto &p : opened) {
            if (p->writes.isEmpty())
                continue;
            QStringList w;
            for (const QByteArray &b : p->writes)
                w.append(hexText(b));
            const char *parity = p->lineSettings.parity == LineSettings::Parity::Even  ? "even"
                                 : p->lineSettings.parity == LineSettings::Parity::Odd ? "odd"
                                                                                        : "none";
            out.append(QStringLiteral("%1 %2/%3: %4")
                           .arg(p->device())
                           .arg(p->lineSettings.baudRate)
                           .arg(QLatin1String(parity), w.join(QStringLiteral(" | "))));
        }
        return out;
    }

    LinkFixture fixture;
    StartupLink link;
    RecordingProgress progress;
    QList<std::shared_ptr<FakePort>> opened;
};

TEST_F(DetectionOnFakePorts, ListsThePortsThatOpenAndMovesTheBarBeforeEachName)
{
    link.ListCommPorts();
    EXPECT_EQ(link.ComboPort, (QStringList{"COM1", "COM3"}));
    EXPECT_EQ(link.PortCount, 2);
    EXPECT_EQ(link.ComboPortIndex, 0);
    EXPECT_EQ(progress.positions, (QList<int>{0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 6, 7, 8, 8, 9}));
    EXPECT_TRUE(fixture.folder.boxes.shown.isEmpty());

    // No port: the form's text, placed by the form's rule.
    setPortOpener([](const QString &, QString *) { return nullptr; });
    link.NoPortText = "no port here";
    link.BoxPlacement = Placement::centredOver(QRect(25, 25, 358, 327));
    link.ListCommPorts();
    EXPECT_EQ(link.PortCount, 0);
    ASSERT_EQ(fixture.folder.boxes.texts(), QStringList{"no port here"});
    EXPECT_EQ(fixture.folder.boxes.shown[0].request.placement.kind(), Placement::Kind::CentredOver);
}

TEST_F(DetectionOnFakePorts, TriesTheSavedPortFirstThenEveryPortRowByRowAndFindsNothing)
{
    fixture.writeIni("Comms", {"Commport=com3"});
    link.ListCommPorts();
    opened.clear();
    progress.positions.clear();
    link.Baudrate = 4;
    link.Parity = 2;
    link.Protocol = 1;
    const quint32 start = fixture.folder.fakeClock.tickCount();
    link.DetectDrive();

    // Two probes a row, each its time-out and no more: a failed probe's
    // one-shot follows at once (its answer is not looked at), and each row
    // opens other line settings or speaks the other protocol, which a late
    // answer to the row before cannot pass.
    EXPECT_EQ(fixture.folder.fakeClock.tickCount() - start, (1u + 30 + 60) * 2 * (40 + 1));
    EXPECT_EQ(link.Baudrate, 99);
    EXPECT_EQ(link.Parity, 99);
    EXPECT_EQ(link.Protocol, 99);

    const QStringList r = rows();
    // The saved port and settings, then its 30 rows, then both ports' 30 rows.
    ASSERT_EQ(r.size(), 1 + 30 + 60);
    EXPECT_EQ(r[0], "fake3 19200/odd: FB 03 00 00 00 01 90 50 | 03 00 00 00 01 01 B8");
    EXPECT_EQ(r[1], "fake3 9600/even: 2F 52 00 00 81 | 52 00 00 52");
    EXPECT_EQ(r[2], "fake3 9600/even: FB 03 00 00 00 01 90 50 | 03 00 00 00 01 01 B8");
    EXPECT_EQ(r[3], "fake3 19200/even: 2F 52 00 00 81 | 52 00 00 52");
    EXPECT_EQ(r[10], "fake3 115200/even: FB 03 00 00 00 01 90 50 | 03 00 00 00 01 01 B8");
    EXPECT_EQ(r[11], "fake3 9600/odd: 2F 52 00 00 81 | 52 00 00 52");
    EXPECT_EQ(r[21], "fake3 9600/none: 2F 52 00 00 81 | 52 00 00 52");
    EXPECT_EQ(r[30], "fake3 115200/none: FB 03 00 00 00 01 90 50 | 03 00 00 00 01 01 B8");
    EXPECT_EQ(r[31], "fake1 9600/even: 2F 52 00 00 81 | 52 00 00 52");
    EXPECT_EQ(r[61], "fake3 9600/even: 2F 52 00 00 81 | 52 00 00 52");

    // The bar: 10-19 over the saved port's rows, then 20-100 counting 18
    // rows a port, full before the last rows of the last port.
    QList<int> expected;
    for (int j = 0; j < 30; ++j)
        expected.append(j * 10 / 30 + 10);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 30; ++j)
            expected.append(qMin(100, (i * 18 + j) * 60 / 36 + 20));
    EXPECT_EQ(progress.positions, expected);
}

TEST_F(DetectionOnFakePorts, ADriveAnsweringARowIsFoundThereAndCancelStopsAtTheNextStep)
{
    // COM1 answers the maker's protocol at 38400 bps, odd parity (row 14).
    setPortOpener([this](const QString &device, QString *) -> std::shared_ptr<SerialPort> {
        auto p = std::make_shared<FakePort>(fixture.folder.fakeClock, device);
        FakePort *raw = p.get();
        p->onWrite = [raw](const QByteArray &request) {
            if (raw->device() == QLatin1String("fake1") && raw->lineSettings.baudRate == 38400 &&
                raw->lineSettings.parity == LineSettings::Parity::Odd && request == hex("2F 52 00 00 81"))
                raw->feed(hex("2F 52 00 00 00 00 81"), 2);
        };
        opened.append(p);
        return p;
    });
    link.ListCommPorts();
    opened.clear();
    link.DetectDrive();
    EXPECT_EQ(link.FoundPort, 0);
    EXPECT_EQ(link.Baudrate, 5);
    EXPECT_EQ(link.Parity, 2);
    EXPECT_EQ(link.Protocol, 0);
    EXPECT_EQ(rows().size(), 15);
    EXPECT_EQ(rows().last(), "fake1 38400/odd: 2F 52 00 00 81");
    // The port stays open with the settings found.
    EXPECT_EQ(Link.CommPortOpen, 1);
    EXPECT_EQ(Link.CommDcb.baudRate, 38400);

    // Cancelled before row 3: nothing more is tried and the indexes stay.
    link.Baudrate = 1;
    opened.clear();
    progress.positions.clear();
    progress.cancelAt = 3;
    link.DetectDrive();
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(link.Baudrate, 1);
}

} // namespace
