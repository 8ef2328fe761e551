// The simulated drive's operation panel: what the keys do to it, the image it
// answers, its script, and the command-line options that set it up.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "DrivePanel.h"

using drivesim::DrivePanel;

namespace {

// Strobe, key value, strobe off: one key as the program sends it.
void press(DrivePanel &panel, quint32 value)
{
    panel.writeStrobe(1);
    panel.writeKey(value);
    panel.writeStrobe(0);
}

TEST(DrivePanel, KeysRunStopChangeTheFrequencyAndStepTheItem)
{
    DrivePanel panel;
    press(panel, 25 * 256 + 1);
    EXPECT_TRUE(panel.running());
    press(panel, 2);
    EXPECT_FALSE(panel.running());

    // UP held: one step per value while the strobe is up; the release value
    // and a value without the strobe change nothing.
    panel.writeStrobe(1);
    for (int i = 0; i < 3; ++i)
        panel.writeKey(6404);
    panel.writeKey(260);
    panel.writeStrobe(0);
    panel.writeKey(4);
    EXPECT_EQ(panel.frequency(), 3);
    press(panel, 8);
    EXPECT_EQ(panel.frequency(), 2);
    press(panel, 8);
    press(panel, 8);
    press(panel, 8);
    EXPECT_EQ(panel.frequency(), 0); // not below 0

    press(panel, 16);
    EXPECT_EQ(panel.item(), DrivePanel::OutputFrequency);
    press(panel, 16);
    press(panel, 16);
    EXPECT_EQ(panel.item(), DrivePanel::SetFrequency);
}

TEST(DrivePanel, ImageCarriesTheCharactersInTheirOrderAndTheLamps)
{
    DrivePanel panel;
    panel.setFrequency(1250);
    press(panel, 1);
    const QByteArray d = panel.image();
    ASSERT_EQ(d.size(), 10);
    // "12.50": characters 2, 1, 4, 3; the point rides on the "2".
    EXPECT_EQ(d.left(4).toHex(), QByteArray("db063f6d"));
    EXPECT_EQ(d.mid(4, 4), d.left(4));
    EXPECT_EQ(quint8(d[9]), 0x01); // RUN lamp, phase A
    EXPECT_EQ(DrivePanel::encodeText("StoP").toHex(), QByteArray("6d785c73"));

    panel.setScript(QByteArray::fromHex("00112233445566778899"));
    EXPECT_EQ(panel.image().toHex(), QByteArray("00112233445566778899"));
    panel.clearScript();
    EXPECT_EQ(panel.image(), d);
}

TEST(DrivePanel, CommandLineSetsTheScriptAndFd01)
{
    drivesim::Options o;
    QString error;
    ASSERT_TRUE(drivesim::parseCommandLine(
        {"--type-folder", "x", "--panel", "3F 06 5B 4F 00 00 00 00 21 C0", "--fd01", "0x400"}, &o, &error))
        << error.toStdString();
    EXPECT_EQ(o.panelScript.toHex(), QByteArray("3f065b4f0000000021c0"));
    EXPECT_EQ(o.fd01, 0x400);

    for (const QStringList &bad : {QStringList{"--panel", "3F06"}, QStringList{"--panel", "zz065b4f0000000021c0"},
                                   QStringList{"--fd01", "70000"}, QStringList{"--fd01"}}) {
        drivesim::Options p;
        EXPECT_FALSE(drivesim::parseCommandLine(QStringList{"--type-folder", "x"} + bad, &p, &error))
            << bad.join(' ').toStdString();
    }
}

} // namespace
