/*
 * Models an operation panel as a small state machine behind register hooks. install() ties written
 * registers to the panel's methods and lets another be read back as a ten-byte image. Key writes
 * change the run state, the set frequency or the shown item, and image() builds its answer from
 * that state at the moment of reading, unless a script replaces it. A strobe has to be on before a
 * key acts. One mutex guards the state, so hooks and accessors may run on different threads.
 */
#include "DrivePanel.h"

#include "DriveEngine.h"
#include "SimulatedDrive.h"

namespace drivesim {

namespace {

constexpr quint16 kImage = 0xFC10;
constexpr quint16 kStrobe = 0xFA10;
constexpr quint16 kKey = 0xFA11;
// The frequency command of the link (0.01 Hz): the panel shows it as set.
constexpr quint16 kFrequencyCommand = 0xFA01;

// Segment codes of the characters the panel shows.
quint8 segmentCode(QChar c)
{
    static const quint8 digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return digits[c.unicode() - '0'];
    switch (c.unicode()) {
    case 'r': return 0x50;
    case 'u': return 0x3E;
    case 'n': return 0x54;
    case 'S': return 0x6D;
    case 't': return 0x78;
    case 'o': return 0x5C;
    case 'P': return 0x73;
    case 'F': return 0x71;
    case 'H': return 0x76;
    case '-': return 0x40;
    default: return 0x00;
    }
}

// Lamp bits.
constexpr quint8 kLampRun = 0x01;
constexpr quint8 kLampMon = 0x08;

// Needs 0 to 9999: two digits on each side of the point fill the four places, so 5 gives "00.05"
// and 1250 gives "12.50".
QString frequencyText(int hundredths)
{
    return QStringLiteral("%1.%2")
        .arg(hundredths / 100, 2, 10, QLatin1Char('0'))
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

// A point sets bit 7 of the character before it, so "12.50" gives 06 DB 6D 3F. A point at the
// start has no character to ride on and becomes a blank.
QByteArray DrivePanel::encodeText(const QString &text)
{
    QByteArray chars;
    for (QChar c : text) {
        if (c == QLatin1Char('.') && !chars.isEmpty())
            chars.back() = static_cast<char>(static_cast<quint8>(chars.back()) | 0x80);
        else
            chars.append(static_cast<char>(segmentCode(c)));
    }
    // Short text is padded on the left and long text keeps its last four characters, because
    // liveImage() reads c[0] to c[3] unchecked.
    while (chars.size() < 4)
        chars.prepend('\0');
    return chars.right(4);
}

// The caller holds m_mutex.
QByteArray DrivePanel::liveImage() const
{
    QString text;
    switch (m_item) {
    case SetFrequency:
        text = frequencyText(m_frequency);
        break;
    case OutputFrequency:
        // An output value that was set wins even while the drive is stopped; the clamp keeps it
        // within four places.
        text = frequencyText(m_output ? qBound(0, *m_output, kMaxFrequency) : m_running ? m_frequency : 0);
        break;
    default:
        text = m_running ? QStringLiteral("run ") : QStringLiteral("StoP");
        break;
    }
    const QByteArray c = encodeText(text);
    const quint8 lamps = static_cast<quint8>((m_running ? kLampRun : 0) | (m_item != SetFrequency ? kLampMon : 0));
    // Phase B shows the same characters; a running drive's RUN lamp is lit
    // in both phases, a stopped drive with a frequency set blinks it.
    const quint8 lampsB = !m_running && m_frequency > 0 ? static_cast<quint8>(lamps | kLampRun) : lamps;
    QByteArray d(10, '\0');
    // The characters of each pair are swapped. Stopped at 1250 with the set frequency shown, the
    // image is DB 06 3F 6D DB 06 3F 6D 01 00.
    d[0] = c[1];
    d[1] = c[0];
    d[2] = c[3];
    d[3] = c[2];
    d[4] = c[1];
    d[5] = c[0];
    d[6] = c[3];
    d[7] = c[2];
    d[8] = static_cast<char>(lampsB);
    d[9] = static_cast<char>(lamps);
    return d;
}

QByteArray DrivePanel::image() const
{
    std::lock_guard lock(m_mutex);
    return m_script ? *m_script : liveImage();
}

void DrivePanel::writeStrobe(quint32 value)
{
    std::lock_guard lock(m_mutex);
    m_strobe = value == 1;
}

void DrivePanel::writeKey(quint32 value)
{
    std::lock_guard lock(m_mutex);
    // Logged before the strobe is checked, so keys that have no effect are in the list too.
    m_keys.append(value);
    // The release values of UP and DOWN, and 0 (no key), change nothing.
    if (!m_strobe || value == 260 || value == 264)
        return;
    // 260 is 0x104 and 264 is 0x108, so without the return above a release would count as another
    // step. The bits are tested one after the other: 0x03 starts and then stops.
    const quint32 code = value & 0xFF;
    if (code & 0x01)
        m_running = true;
    if (code & 0x02)
        m_running = false;
    if (code & 0x04)
        m_frequency = qMin(m_frequency + 1, kMaxFrequency);
    if (code & 0x08)
        m_frequency = qMax(m_frequency - 1, 0);
    if (code & 0x10)
        m_item = (m_item + 1) % ItemCount;
}

void DrivePanel::setScript(const QByteArray &tenBytes)
{
    std::lock_guard lock(m_mutex);
    // Padded with zeros or cut to exactly ten bytes. Keys still change the state underneath, which
    // shows again after clearScript().
    m_script = tenBytes.leftJustified(10, '\0', true);
}

void DrivePanel::clearScript()
{
    std::lock_guard lock(m_mutex);
    m_script.reset();
}

bool DrivePanel::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

int DrivePanel::frequency() const
{
    std::lock_guard lock(m_mutex);
    return m_frequency;
}

int DrivePanel::item() const
{
    std::lock_guard lock(m_mutex);
    return m_item;
}

void DrivePanel::setFrequency(int hundredths)
{
    std::lock_guard lock(m_mutex);
    m_frequency = qBound(0, hundredths, kMaxFrequency);
}

void DrivePanel::setRunning(bool running)
{
    std::lock_guard lock(m_mutex);
    m_running = running;
}

void DrivePanel::setOutputFrequency(int hundredths)
{
    std::lock_guard lock(m_mutex);
    m_output = hundredths;
}

QList<quint32> DrivePanel::keyValues() const
{
    std::lock_guard lock(m_mutex);
    return m_keys;
}

namespace {

template <typename Target>
std::shared_ptr<DrivePanel> install(Target &target)
{
    // The hooks share ownership, so the panel lives as long as they do, even if the caller drops
    // the returned pointer.
    auto panel = std::make_shared<DrivePanel>();
    RegisterHook image;
    image.longRead = [panel](quint16) -> std::optional<QByteArray> { return panel->image(); };
    target.setHook(kImage, image);
    RegisterHook strobe;
    strobe.write = [panel](quint16, quint32 value, bool) {
        panel->writeStrobe(value);
        return false;
    };
    target.setHook(kStrobe, strobe);
    RegisterHook key;
    key.write = [panel](quint16, quint32 value, bool) {
        panel->writeKey(value);
        return false;
    };
    target.setHook(kKey, key);
    RegisterHook frequency;
    frequency.write = [panel](quint16, quint32 value, bool) {
        // Limited before the cast: a value above the int range would otherwise turn negative and
        // end as 0 instead of 9999.
        panel->setFrequency(static_cast<int>(qMin<quint32>(value, DrivePanel::kMaxFrequency)));
        return false;
    };
    target.setHook(kFrequencyCommand, frequency);
    return panel;
}

} // namespace

std::shared_ptr<DrivePanel> installPanel(SimulatedDrive &drive)
{
    return install(drive);
}

std::shared_ptr<DrivePanel> installPanel(DriveEngine &engine)
{
    return install(engine);
}

bool parsePanelScript(const QString &text, QByteArray *bytes)
{
    QString hex = text;
    hex.remove(QLatin1Char(' '));
    if (hex.size() != 20)
        return false;
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    // fromHex() skips characters that are not hex digits, and 19 digits still make ten bytes.
    // Comparing with the text written back catches that one bad character.
    if (b.size() != 10 || b.toHex().compare(hex.toLatin1(), Qt::CaseInsensitive) != 0)
        return false;
    *bytes = b;
    return true;
}

} // namespace drivesim
