// While the exchange drains the line for a late answer, the program lets its
// windows paint and answer: queued work (a repaint, an assistive query, a
// timer) runs inside the drain, and an exchange that work asks for is
// refused, never put on the line in between, and a link check it runs (a
// window's activation) leaves the link alone. On the fake port and clock.
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/ProgramEntry.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Frames.h"
#include "comm/LinkCheck.h"
#include "support/FakePort.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

QByteArray readAnswer(quint8 value)
{
    QByteArray a = QByteArray::fromHex("FB030200");
    a.append(static_cast<char>(value));
    const quint16 crc = ModbusCrc16(reinterpret_cast<const quint8 *>(a.constData()), 5);
    return a.append(static_cast<char>(crc & 0xFF)).append(static_cast<char>(crc >> 8));
}

class PaintCounter final : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

TEST(ProgramDrainEvents, AWindowPaintsAndQueuedWorkRunsDuringADrainButCannotStartAnExchange)
{
    test::ProgramFolder folder;
    auto port = std::make_shared<FakePort>(folder.fakeClock, QStringLiteral("/dev/ttyFAKE"));
    Link.CommHandle = port;
    Link.CommPortOpen = 1;
    Link.CommDcb = {9600, 8, LineSettings::StopBits::One, LineSettings::Parity::Even};
    const ScopedDrainEvents installed(programDrainEvents());

    ExchangeOptions options;
    options.protocol = FrameProtocol::Modbus;
    options.addressing = ExchangeOptions::Addressing::Given;
    options.timeoutMs = 200;
    options.lamp = false;
    // The first read's answer comes 450 ms late; the second read waits for it.
    port->onWrite = [&](const QByteArray &) {
        port->feed(readAnswer(port->writes.size() == 1 ? 1 : 7), port->writes.size() == 1 ? 450 : 40);
    };
    EXPECT_EQ(exchangeNumber(QStringLiteral("0001"), QString(), QStringLiteral("R"), options).failure,
              ExchangeFailure::TimeOut);

    PaintCounter window;
    window.resize(120, 80);
    window.show();
    QApplication::processEvents();
    const int paintsBefore = window.paints;
    window.update();
    bool returned = false;
    bool ranInside = false;
    ExchangeResult nested;
    bool checked = true;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            ranInside = !returned;
            nested = exchangeNumber(QStringLiteral("0003"), QString(), QStringLiteral("R"), options);
            // The link check an activation runs leaves the link alone.
            checked = CheckCommunication();
        },
        Qt::QueuedConnection);
    const ExchangeResult r = exchangeNumber(QStringLiteral("0003"), QString(), QStringLiteral("R"), options);
    returned = true;

    EXPECT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_EQ(r.value, 7u);
    EXPECT_TRUE(ranInside);
    EXPECT_GT(window.paints, paintsBefore);
    EXPECT_EQ(nested.failure, ExchangeFailure::Refused);
    EXPECT_FALSE(checked);
    EXPECT_EQ(Link.CommPortOpen, 1);
    EXPECT_FALSE(port->closed);
    EXPECT_EQ(port->writes.size(), 2);
    Link.CommPortOpen = 0;
    Link.CommHandle.reset();
}

} // namespace
