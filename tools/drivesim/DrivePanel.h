#pragma once
// The drive's operation panel as the program's keypad sees it: the panel
// image FC10 (ten bytes: the four display characters and the lamp byte of
// two blink phases), the key strobe FA10 and the key code FA11. RUN and STOP
// start and stop the drive (RUN lamp), UP and DOWN change the set frequency
// shown, MON steps through the shown items. A script sets the ten bytes
// directly instead.
//
// The seven-segment codes are the drive's own: bit 0 segment a ... bit 6 g,
// bit 7 the point.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace drivesim {

class DriveEngine;
class SimulatedDrive;

class DrivePanel {
public:
    // Shown items, stepped by MON.
    enum Item { SetFrequency = 0, OutputFrequency = 1, State = 2, ItemCount = 3 };

    // The set frequency in 0.01 Hz; 0 to 99.99 Hz, one step per UP or DOWN value.
    static constexpr int kMaxFrequency = 9999;

    // The ten data bytes of an FC10 answer.
    QByteArray image() const;

    // A written key strobe or key code.
    void writeStrobe(quint32 value);
    void writeKey(quint32 value);

    // Script: these ten bytes are answered until cleared.
    void setScript(const QByteArray &tenBytes);
    void clearScript();

    bool running() const;
    int frequency() const;
    int item() const;
    void setFrequency(int hundredths);
    // The drive started or stopped by other means than the keys (a trip).
    void setRunning(bool running);
    // The output frequency shown by MON (0.01 Hz) when the drive ramps its
    // output; without one a running drive shows its set frequency.
    void setOutputFrequency(int hundredths);
    // Every FA11 value written, in order (the key log).
    QList<quint32> keyValues() const;

    // The four characters of a text as the drive shows them ("12.50": the
    // point rides on the character before it); unknown characters blank.
    static QByteArray encodeText(const QString &text);

private:
    QByteArray liveImage() const;

    mutable std::mutex m_mutex;
    bool m_strobe = false;
    bool m_running = false;
    int m_frequency = 0;
    int m_item = SetFrequency;
    std::optional<int> m_output;
    std::optional<QByteArray> m_script;
    QList<quint32> m_keys;
};

// Puts a panel into a drive: FC10 answers its image, FA10 and FA11 writes
// reach it, and a write of the frequency command FA01 sets its frequency
// (all writes are stored as well).
std::shared_ptr<DrivePanel> installPanel(SimulatedDrive &drive);
std::shared_ptr<DrivePanel> installPanel(DriveEngine &engine);

// "3F 06 5B ..." or "3F065B...": ten bytes of a script; false when it is not.
bool parsePanelScript(const QString &text, QByteArray *bytes);

} // namespace drivesim
