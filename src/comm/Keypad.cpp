/*
 * Runs an on-screen drive keypad as one polling loop. Each pass computes a time base, reads the
 * panel image, picks the half of it that belongs to the current blink phase, waits with events
 * running, and then sends the keys and handles a close request. Input handlers mostly just set
 * flags that the key step and close step consume later in the pass. The Up and Down presses also
 * write to the drive at once, and so do Run and Stop while no loop is running. Direct input takes
 * over the display while it is active and turns the typed digits into one scaled parameter write.
 * Link.CommError carries the result of the last request from the exchange to the display.
 */
#include "comm/Keypad.h"

#include <QHash>
#include <cmath>

#include "comm/CommState.h"
#include "comm/DriveAnswers.h"
#include "comm/Exchange.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/Clock.h"
#include "platform/MessageService.h"
#include "platform/ProcessSignals.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

namespace {

// The codes that show something, with the glyph each shows.
struct GlyphEntry {
    quint8 code;
    char glyph;
};
// Bit 7 is the decimal point, so a digit appears twice: 0x06 is '1' and 0x86, the same segments
// plus the point, is '!'. Codes not listed here show as a space.
constexpr GlyphEntry kGlyphs[] = {
    {0x01, '^'}, {0x04, '}'}, {0x06, '1'}, {0x07, '7'}, {0x08, '_'}, {0x0F, ']'},
    {0x10, 'z'}, {0x14, '<'}, {0x16, '>'}, {0x1C, 'v'}, {0x1E, 'j'},
    {0x34, '@'}, {0x36, '?'}, {0x37, 'm'}, {0x38, 'l'}, {0x39, 'c'}, {0x3D, 'g'}, {0x3E, 'u'}, {0x3F, '0'},
    {0x40, '-'}, {0x4F, '3'},
    {0x50, 'r'}, {0x54, 'n'}, {0x58, 'w'}, {0x5B, '2'}, {0x5C, 'x'}, {0x5E, 'd'},
    {0x66, '4'}, {0x67, 'q'}, {0x6D, '5'}, {0x6E, 'y'}, {0x6F, '9'},
    {0x71, 'f'}, {0x73, 'p'}, {0x74, 'k'}, {0x76, 'h'}, {0x77, 'a'}, {0x78, 't'}, {0x79, 'e'}, {0x7C, 'b'},
    {0x7D, '6'}, {0x7F, '8'},
    {0x86, '!'}, {0x87, '*'},
    {0x9C, 'V'}, {0x9E, 'J'},
    {0xB7, 'M'}, {0xB8, 'L'}, {0xB9, 'C'}, {0xBD, 'G'}, {0xBE, 'U'}, {0xBF, '='},
    {0xCF, '#'},
    {0xD0, 'R'}, {0xD4, 'N'}, {0xD8, 'W'}, {0xDB, '+'}, {0xDC, 'X'}, {0xDE, 'D'},
    {0xE6, '$'}, {0xE7, 'Q'}, {0xEC, 'S'}, {0xED, '%'}, {0xEE, 'Y'}, {0xEF, ')'},
    {0xF1, 'F'}, {0xF3, 'P'}, {0xF4, 'K'}, {0xF6, 'H'}, {0xF7, 'A'}, {0xF8, 'T'}, {0xF9, 'E'}, {0xFC, 'B'},
    {0xFD, '['}, {0xFF, '('},
};

// Indexed by digit, so the order matters. Each entry must be the glyph listed above for that
// digit's code with bit 7 set: digit 2 is 0x5B, and 0x5B + 0x80 = 0xDB gives '+'.
constexpr char kDecimalGlyphs[] = "=!+#$%[*()";

// Both directions of the glyph list. They differ in one point: code 0x5C reads back as 'x', while
// both 'x' and 'o' are drawn with 0x5C.
struct GlyphTables {
    std::array<QChar, kGlyphCount> byCode;
    QHash<QChar, quint8> byGlyph;
    GlyphTables()
    {
        // The blanks must be filled in before the entries, because a default QChar is a null
        // character and not a space.
        byCode.fill(QLatin1Char(' '));
        for (const GlyphEntry &e : kGlyphs) {
            byCode[e.code] = QLatin1Char(e.glyph);
            byGlyph.insert(QLatin1Char(e.glyph), e.code);
        }
        // The lower-case o of the link-failure text, drawn in the same style.
        byGlyph.insert(QLatin1Char('o'), 0x5C);
    }
};

// Built on the first call and shared from then on. Initialisation of a local static is
// thread-safe, and callers get a const reference, so the tables cannot change afterwards.
const GlyphTables &glyphTables()
{
    static const GlyphTables t;
    return t;
}

QString message(int n)
{
    return Msg(n);
}

void warn(const QString &text)
{
    showMessage(text, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, Placement::mainWindow());
}

// Gives a negative index when the number is not in the table; callers test for that before they
// address a row.
int rowOf(const char *comNo)
{
    return FindParameterIndex(QString::fromLatin1(comNo));
}

// One lookup fills both the value and the element text, and the flag picks which of the two is
// returned. The lookup depends on the current inverter's type and CPU version.
QString typeProperty(const QString &property, bool elementText)
{
    QString value, text;
    GetXmlPara(property, Model.CurrentInverter.TypeForm, Model.CurrentInverter.CpuVer, &value, &text);
    return elementText ? text : value;
}

} // namespace

// The range check is needed because the array access itself is unchecked. Negative codes and codes
// from 262 up give a space.
QChar glyphForCode(int code)
{
    if (code < 0 || code >= kGlyphCount)
        return QLatin1Char(' ');
    return glyphTables().byCode[static_cast<size_t>(code)];
}

quint8 segmentsForGlyph(QChar glyph)
{
    return glyphTables().byGlyph.value(glyph, 0);
}

// A digit outside 0 to 9 gives a null QChar, which digitOfDecimalGlyph answers with -1.
QChar decimalGlyph(int digit)
{
    return digit >= 0 && digit <= 9 ? QLatin1Char(kDecimalGlyphs[digit]) : QChar();
}

// The search stops at index 9, so the string's closing null is never compared and a null QChar is
// not mistaken for a digit.
int digitOfDecimalGlyph(QChar glyph)
{
    for (int d = 0; d <= 9; ++d)
        if (glyph == QLatin1Char(kDecimalGlyphs[d]))
            return d;
    return -1;
}

QString HexToBitString8(const QString &hex)
{
    bool ok = false;
    const uint v = hex.toUInt(&ok, 16);
    // Zero and unreadable text both take the empty string here and are padded to "00000000", so
    // bad input lights no lamp. Padding does not shorten: a value above 0xFF gives more than eight
    // characters, which lampsFromBits rejects.
    const QString bits = ok && v ? QString::number(v, 2) : QString();
    return bits.rightJustified(8, QLatin1Char('0'));
}

// The answer holds eight glyph bytes followed by the two status bytes, phase B's before phase A's.
// A short answer is padded with zeros, which decode to spaces and unlit lamps.
PanelImage decodeDisplayReply(const quint8 *answer, int length, int dataOffset)
{
    quint8 d[10] = {};
    for (int i = 0; i < 10; ++i)
        if (dataOffset + i < length)
            d[i] = answer[dataOffset + i];
    // The point of the fourth character is never shown.
    d[2] &= 0x7F;
    d[6] &= 0x7F;

    PanelImage image;
    // The two bytes of each pair arrive swapped. Cells 2 to 5 come from bytes 1, 0, 3, 2 and cells
    // 6 to 9 from bytes 5, 4, 7, 6.
    const int order[8] = {1, 0, 3, 2, 5, 4, 7, 6};
    for (int c = 0; c < 8; ++c)
        image.cells[static_cast<size_t>(2 + c)] = QString(glyphForCode(d[order[c]]));
    image.statusB = QStringLiteral("%1").arg(d[8], 2, 16, QLatin1Char('0')).toUpper();
    image.statusA = QStringLiteral("%1").arg(d[9], 2, 16, QLatin1Char('0')).toUpper();
    image.textA = image.cells[2] + image.cells[3] + image.cells[4] + image.cells[5];
    image.textB = image.cells[6] + image.cells[7] + image.cells[8] + image.cells[9];
    return image;
}

// The text has its highest bit first, so bit n is at index 7 - n. "00100001" gives 0x01: the last
// character is bit 0, and the '1' at index 2 is bit 5, which is skipped. Text of any other length
// lights nothing.
quint8 lampsFromBits(const QString &bits)
{
    if (bits.size() != 8)
        return 0;
    // Character 8 is bit 0; character 3 (bit 5) lights nothing.
    quint8 lamps = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (bit != 5 && bits.at(7 - bit) == QLatin1Char('1'))
            lamps |= static_cast<quint8>(1u << bit);
    return lamps;
}

// The unsigned subtraction stays correct when the tick counter wraps past zero. For example, 30 ms
// gives 30 / 4 = 7, and 1024 ms would give 256 and is held at 255.
int passTimeUnits(quint32 lastTick, quint32 now)
{
    // The key value carries T in its high byte: a pass of 1024 ms or more
    // would spill into the upper 16 bits.
    return static_cast<int>(qMin<quint32>((now - lastTick) / 4, 255));
}

// --- Session -------------------------------------------------------------------

void KeypadSession::refresh()
{
    if (m_view)
        m_view->refresh();
}

void KeypadSession::FormShow()
{
    // Requests left over from an earlier show must not go out in the first pass of the new one.
    m_runPending = m_stopPending = m_upHeld = m_downHeld = m_monPending = m_entPending = m_closeRequested = false;
    m_keyWaiting = false;
    m_upRelease = m_downRelease = false;
    // Relaxed order is enough when clearing the flag, because no answer is handed over with it.
    // Only setting it has to publish m_warningAnswer.
    m_warningDone.store(false, std::memory_order_relaxed);
    m_warningActive = false;
    m_phaseA = true;
}

// Looks up all three rows even when one is absent, and reports success only when every one was
// found.
bool KeypadSession::findRows()
{
    m_rowFC10 = rowOf("FC10");
    m_rowFA11 = rowOf("FA11");
    m_rowFA10 = rowOf("FA10");
    return m_rowFC10 >= 0 && m_rowFA11 >= 0 && m_rowFA10 >= 0;
}

// Blocks until the loop ends, while the window's events are served inside the wait of each pass.
// closeNow ends it by clearing m_loopRunning, and the pass under way still runs to its end.
void KeypadSession::RunKeyPadLoop()
{
    if (!findRows()) {
        // A type without the panel numbers cannot be served: the requests
        // would address the table's heading row.
        warn(message(40));
        m_keysVisible = false;
        refresh();
        if (m_view)
            m_view->closeWindow();
        return;
    }

    // Kept for the whole loop, because NeedCloseWarning uses this result to decide whether the
    // drive can be asked at all.
    m_linkUp = CheckCommunication();
    if (!m_linkUp) {
        warn(message(3));
        if (m_view)
            m_view->closeWindow();
    } else {
        m_loopRunning = true;
        m_keysVisible = true;
        if (m_view)
            m_view->setBlinkRunning(true);
        refresh();
        // Must be set just before the loop. Otherwise the first pass would measure its time from
        // an old tick and send too large a time field.
        m_lastTick = programClock().tickCount();
        const LinkLossWatch link;
        while (m_loopRunning) {
            const int base = beginPass();
            // beginPass has just stored the current tick, so this marks the start of this pass. If
            // reading and drawing take 12 ms, the wait below lasts at most 30 - 12 = 18 ms.
            const quint32 passStart = m_lastTick;
            KeyPadTransfer();
            updateDisplay();
            // Events run here: the blink timer, the keys, the menu, the
            // direct input, until the next read of the panel is due. A key,
            // a close or the warning's answer ends the wait at once and goes
            // out in this pass; a port that fails at once keeps no core busy.
            const int spent = static_cast<int>(programClock().tickCount() - passStart);
            programClock().waitUntil(kPanelPollMs - spent, [this] { return inputWaiting(); });
            keyStep(base);
            closeStep();
            // At the program's end the Key Pad closes at once: its waits no
            // longer wait once the program's loop has ended.
            if (m_loopRunning && programEnding())
                closeNow();
            // A drive that keeps answering after the time-out is named, and
            // the Key Pad closes: its display would show old answers.
            if (m_loopRunning && link.answersLate()) {
                warn(link.answersLateText());
                closeNow();
            }
        }
        // Keeps the run lamp as it was last shown and puts out the others, since no further panel
        // read will refresh them.
        m_lamps &= LampRun;
        m_display = kBlankDisplay;
        if (m_view)
            m_view->setBlinkRunning(false);
    }

    m_keysVisible = false;
    refresh();
    // Leaves the drive commands in the state of the link; the window is
    // closed by now, so the port this check opened is closed again.
    m_linkUp = CheckCommunication();
    CloseCommPort();
}

// Returns the time field shifted into the high byte, ready for a key code to be added. A pass of
// 30 ms gives 7 * 256 = 1792, so the Run key is sent as 1793.
int KeypadSession::beginPass()
{
    const quint32 now = programClock().tickCount();
    const int t = passTimeUnits(m_lastTick, now);
    m_lastTick = now;
    return t * 256;
}

// Reads the panel once. On failure the previous image is kept and only Link.CommError changes,
// which makes updateDisplay show the failure text instead of that old image.
bool KeypadSession::KeyPadTransfer()
{
    // Lets the method work when it is called before RunKeyPadLoop has looked up the rows.
    if (m_rowFC10 < 0)
        findRows();
    const FrameProtocol protocol = linkProtocol();
    ExchangeOptions options = linkExchangeOptions(protocol);
    // A maker request gets twice the set time-out, a MODBUS request gets it once.
    options.timeoutMs = protocol == FrameProtocol::Modbus ? Link.CommTimeout : 2 * Link.CommTimeout;

    FrameRequest request = frameRequest(protocol, rowComNo(m_rowFC10), QString(), QStringLiteral("R"));
    request.longRead = true;
    request.station = currentMakerStation();
    // With AppendNo set the real station number is used. Without it, Douhou chooses between 0 and
    // 251.
    request.slaveAddress = RSset.AppendNo ? currentStationNumber() : RSset.Douhou ? 0 : 251;
    EncodedFrame frame = encodeRequest(request);
    // The panel image is always checked, and a maker answer carries the
    // station byte when the request did.
    frame.answer.checkSum = true;
    // The length and the data offset below must agree: a station byte makes the answer one byte
    // longer and moves the data from offset 4 to 5. On MODBUS the slave address is stored only
    // when a frame was really encoded.
    if (protocol == FrameProtocol::Maker)
        frame.answer.length = request.station >= 0 ? 16 : 15;
    else if (frame.length > 0)
        Link.ModbusSlaveAddr = request.slaveAddress;

    const ExchangeResult r = exchange(frame, options);
    Link.CommError = r.status;
    if (!r.ok())
        return false;

    const QByteArray &answer = r.answer;
    const int offset = protocol == FrameProtocol::Modbus ? 3 : (request.station >= 0 ? 5 : 4);
    // Replaces the whole image, so cells 0 and 1 are empty again until updateDisplay fills the one
    // for the phase it shows.
    m_image = decodeDisplayReply(reinterpret_cast<const quint8 *>(answer.constData()),
                                 static_cast<int>(answer.size()), offset);
    return true;
}

// Shows one phase per call; flipPhase decides which. While direct input is active neither the
// display nor the lamps are touched, so the polling cannot overwrite what the user is typing.
void KeypadSession::updateDisplay()
{
    if (m_directActive)
        return;
    if (Link.CommError) {
        // The text alternates with a blank as the phase flips, so a lost link blinks. The lamps
        // keep their last state.
        m_display = m_phaseA ? kLinkFailureText : kBlankDisplay;
    } else if (m_phaseA) {
        m_image.cells[0] = HexToBitString8(m_image.statusA);
        m_lamps = lampsFromBits(m_image.cells[0]);
        m_display = m_image.textA;
    } else {
        m_image.cells[1] = HexToBitString8(m_image.statusB);
        m_lamps = lampsFromBits(m_image.cells[1]);
        m_display = m_image.textB;
    }
    refresh();
}

void KeypadSession::writeKey(int row, const QString &data)
{
    TransactParameter(row, data, Link.CommError, QStringLiteral("P"));
}

// Sends a key as a complete pulse: FA10 to 1, the code into FA11, FA10 back to 0. It is for
// presses made while no loop runs, so the code carries no time field.
void KeypadSession::strobe(int value)
{
    writeKey(m_rowFA10, QStringLiteral("1"));
    writeKey(m_rowFA11, QString::number(value));
    writeKey(m_rowFA10, QStringLiteral("0"));
}

// The end condition of the loop's wait. It only looks at the flags and leaves clearing them to
// keyStep and closeStep, so nothing is lost between the wait and those steps.
bool KeypadSession::inputWaiting() const
{
    return m_keyWaiting || m_closeRequested || m_warningDone.load(std::memory_order_acquire);
}

// Notes the press for the next keyStep. Up and Down also raise FA10 here at once and leave it at 1
// until their release is sent, while the other keys get their whole pulse in keyStep.
void KeypadSession::pressKey(KeypadKey key)
{
    if (m_rowFA11 < 0 || m_rowFA10 < 0)
        findRows();
    m_keyWaiting = true;
    // Clears the last key value first. Without this, the FA10 write for Up or Down below would go
    // out while FA11 still holds the value of an earlier key.
    writeKey(m_rowFA11, QStringLiteral("0x0000"));
    switch (key) {
    case KeypadKey::Run:
        m_runPending = true;
        // Without a loop no keyStep follows and no panel read updates the lamp, so the lamp is set
        // by hand and the key is sent directly.
        if (!m_loopRunning) {
            m_lamps |= LampRun;
            refresh();
            strobe(kKeyCodeRun);
        }
        break;
    case KeypadKey::Stop:
        m_stopPending = true;
        if (!m_loopRunning) {
            m_lamps &= static_cast<quint8>(~LampRun);
            refresh();
            strobe(kKeyCodeStop);
        }
        break;
    case KeypadKey::Up:
        // Two flags are needed: the held flag follows the button, and the release flag stays set
        // until the release value has been sent. A tap that ends before the next pass therefore
        // still gets its release.
        m_upHeld = m_upRelease = true;
        writeKey(m_rowFA10, QStringLiteral("1"));
        break;
    case KeypadKey::Down:
        m_downHeld = m_downRelease = true;
        writeKey(m_rowFA10, QStringLiteral("1"));
        break;
    case KeypadKey::Mon:
        m_monPending = true;
        break;
    case KeypadKey::Ent:
        m_entPending = true;
        break;
    }
}

// Only Up and Down have a release to report. For the other keys this merely ends the loop's wait
// early.
void KeypadSession::releaseKey(KeypadKey key)
{
    m_keyWaiting = true;
    if (key == KeypadKey::Up)
        m_upHeld = false;
    else if (key == KeypadKey::Down)
        m_downHeld = false;
}

// Sends the noted keys in a fixed order: Run, Stop, Up, Down, Mon, Ent. Run, Stop, Mon and Ent go
// out once per press as a full FA10 pulse, and their flag is then cleared.
void KeypadSession::keyStep(int base)
{
    // A key held down goes again in every pass, at the poll's pace.
    m_keyWaiting = false;
    if (m_runPending) {
        writeKey(m_rowFA10, QStringLiteral("1"));
        writeKey(m_rowFA11, QString::number(base + kKeyCodeRun));
        m_runPending = false;
        writeKey(m_rowFA10, QStringLiteral("0"));
    }
    if (m_stopPending) {
        writeKey(m_rowFA10, QStringLiteral("1"));
        writeKey(m_rowFA11, QString::number(base + kKeyCodeStop));
        m_stopPending = false;
        writeKey(m_rowFA10, QStringLiteral("0"));
    }
    if (m_upHeld) {
        writeKey(m_rowFA11, QString::number(base + kKeyCodeUp));
    } else if (m_upRelease) {
        m_upRelease = false;
        // The release value is the key code with a time field of 1: 256 + 4 = 260 for Up, and
        // likewise 256 + 8 = 264 for Down. FA10 drops only after it, which ends the pulse that
        // pressKey began.
        writeKey(m_rowFA11, QString::number(kUpReleaseValue));
        writeKey(m_rowFA10, QStringLiteral("0"));
    }
    if (m_downHeld) {
        writeKey(m_rowFA11, QString::number(base + kKeyCodeDown));
    } else if (m_downRelease) {
        m_downRelease = false;
        writeKey(m_rowFA11, QString::number(kDownReleaseValue));
        writeKey(m_rowFA10, QStringLiteral("0"));
    }
    if (m_monPending) {
        writeKey(m_rowFA10, QStringLiteral("1"));
        writeKey(m_rowFA11, QString::number(base + kKeyCodeMon));
        m_monPending = false;
        writeKey(m_rowFA10, QStringLiteral("0"));
    }
    if (m_entPending) {
        writeKey(m_rowFA10, QStringLiteral("1"));
        writeKey(m_rowFA11, QString::number(base + kKeyCodeEnt));
        m_entPending = false;
        writeKey(m_rowFA10, QStringLiteral("0"));
    }
}

void KeypadSession::LKVExitClick()
{
    if (m_warningActive)
        return;
    if (!m_loopRunning) {
        // No loop to hand the request to (before it starts, or after the
        // link check failed): close at once.
        closeNow();
        return;
    }
    m_closeRequested = true;
}

// The release store pairs with the acquire load in closeStep: a loop that sees the flag also sees
// the answer written before it. Swapping the two lines would let the loop act on an old answer.
void KeypadSession::closeWarningAnswered(int answer)
{
    m_warningAnswer = answer;
    m_warningDone.store(true, std::memory_order_release);
}

// Handles a request and an answer separately, because the window may show the question without
// blocking. The loop then goes on polling, and the answer is picked up in a later pass.
void KeypadSession::closeStep()
{
    if (m_closeRequested) {
        m_closeRequested = false;
        if (NeedCloseWarning()) {
            // Drops any earlier answer before asking, so that it cannot be taken for the reply to
            // this question.
            m_warningDone.store(false, std::memory_order_relaxed);
            m_warningActive = true;
            // The message box used when the view cannot ask returns its answer directly, so the
            // check below acts on it in the same pass.
            if (!m_view || !m_view->showCloseWarning())
                closeWarningAnswered(showMessage(message(137), Model.MsgBoxCaption, MsgIcon::Warning,
                                                 MsgButtons::OkCancel, Placement::mainWindow()));
        } else {
            closeNow();
        }
    }
    if (m_warningDone.load(std::memory_order_acquire)) {
        m_warningDone.store(false, std::memory_order_relaxed);
        m_warningActive = false;
        if (m_warningAnswer == IdOk)
            closeNow();
    }
}

// The tests go from cheap to costly: the drive is asked for FD01 only when the link was up and the
// type's Err9 value is "1". An empty Err9 counts as "0". If FD01 has no row, the value stays 0 and
// no warning is given.
bool KeypadSession::NeedCloseWarning()
{
    if (!m_linkUp)
        return false;
    QString err9 = typeProperty(QStringLiteral("Err9"), false);
    if (err9.isEmpty())
        err9 = QStringLiteral("0");
    if (err9 != QLatin1String("1"))
        return false;
    const int row = rowOf("FD01");
    quint32 value = 0;
    if (row >= 0)
        value = TransactParameter(row, QString(), Link.CommError, QStringLiteral("R"));
    return (value & 0x400) && QVLOption.DisconAlarm.Checked();
}

// Clears the loop flag before the window is asked to close, so the loop ends at its next test.
// Later steps of the same pass check that flag to avoid closing twice.
void KeypadSession::closeNow()
{
    m_loopRunning = false;
    directOff();
    refresh();
    if (m_view)
        m_view->closeWindow();
}

void KeypadSession::FormClose()
{
    // The polling loop closes the port when it ends.
    ReleaseCommPort();
    if (m_view)
        m_view->setBlinkRunning(false);
}

// --- Direct input ----------------------------------------------------------------

void KeypadSession::directOff()
{
    m_directActive = false;
    m_digitCount = 0;
    m_fcLabel.clear();
}

void KeypadSession::toggleDirectInput()
{
    if (m_directActive) {
        directOff();
    } else {
        m_directActive = true;
        m_fcLabel = QStringLiteral("fc  ");
        m_display = kBlankDisplay;
        m_digitCount = 0;
        m_pointTyped = false;
        if (m_view)
            m_view->focusDirectInput();
    }
    refresh();
}

// Collects up to four digits. The point takes no place of its own but replaces the last digit with
// its pointed glyph: "1", "2", "." gives "1+", and a following "5" gives "1+5".
void KeypadSession::directChar(QChar c)
{
    if (!m_directActive)
        return;
    if (c.isDigit() && c.unicode() < 128) {
        if (m_digitCount >= 4)
            return;
        if (m_digitCount == 0)
            m_typed.clear();
        m_typed += c;
        m_fcLabel = m_typed;
        ++m_digitCount;
    } else if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
        if (m_pointTyped)
            return;
        m_pointTyped = true;
        // Without a digit to carry the point this is a null QChar, which fails the test below, so
        // a leading point is refused and may be typed again later.
        const QChar last = m_digitCount > 0 && !m_typed.isEmpty() ? m_typed.back() : QChar();
        if (last.isDigit() && last.unicode() < 128) {
            m_decimalGlyph = decimalGlyph(last.digitValue());
            m_typed.back() = m_decimalGlyph;
            m_fcLabel = m_typed;
        } else {
            warn(Model.InvalidInputMessage);
            m_pointTyped = false;
        }
    } else {
        return;
    }
    refresh();
}

void KeypadSession::directKey(DirectKey key)
{
    if (!m_directActive)
        return;
    switch (key) {
    case DirectKey::Enter:
        // The digit count is tested as well as the text, because m_typed may still hold an earlier
        // entry or its initial label.
        if (!m_typed.isEmpty() && m_digitCount > 0)
            enterDirectValue();
        break;
    case DirectKey::Backspace:
        if (m_typed.isEmpty() || m_digitCount == 0)
            break;
        // Backspace on a pointed digit removes only the point: "1+" becomes "12" and the count
        // stays at 2. The next one removes the digit itself.
        if (const int d = digitOfDecimalGlyph(m_typed.back()); d >= 0) {
            m_typed.back() = QChar(QLatin1Char('0' + d));
            m_pointTyped = false;
        } else {
            m_typed.chop(1);
            --m_digitCount;
            if (m_typed.isEmpty()) {
                m_digitCount = 0;
                m_pointTyped = false;
            }
        }
        m_fcLabel = m_typed;
        m_editText = m_typed;
        break;
    case DirectKey::Delete:
        m_typed.clear();
        m_digitCount = 0;
        m_pointTyped = false;
        m_fcLabel.clear();
        m_editText.clear();
        break;
    case DirectKey::Escape:
        directOff();
        break;
    }
    refresh();
}

// Converts the typed text to the parameter's raw number, checks it and writes it. Every refusal
// returns with direct input still active and the text kept, so the user can correct it; only a
// confirmed write leaves the mode.
void KeypadSession::enterDirectValue()
{
    QString comNo = typeProperty(QStringLiteral("FreqComm"), true);
    if (comNo.isEmpty())
        comNo = QStringLiteral("-");
    const int row = comNo == QLatin1String("-") ? -1 : FindParameterIndex(comNo);
    if (row < 0) {
        // No frequency number, or one the table does not hold.
        warn(message(40));
        return;
    }
    // Row 0 of the table is its heading, so the parameter's data is at row + 1.
    const QString mulText = Model.Parameters ? Model.Parameters->ParaDat.Cells(PD::Mul, row + 1).trimmed() : QString();
    const qint64 multiplier = static_cast<qint64>(std::trunc(mulText.toDouble()));

    // The typed text as digits and the number of digits after the point.
    qint64 digits = 0;
    // Stays at -1 until a pointed digit is met, becomes 0 there and then counts each later digit.
    // "1+5" gives digits 125 and decimals 1.
    int decimals = -1;
    for (QChar c : m_typed) {
        int d = c.isDigit() && c.unicode() < 128 ? c.digitValue() : -1;
        const int pointed = digitOfDecimalGlyph(c);
        if (d < 0 && pointed < 0) {
            warn(Model.InvalidInputMessage);
            return;
        }
        if (decimals >= 0)
            ++decimals;
        if (pointed >= 0) {
            d = pointed;
            decimals = 0;
        }
        digits = digits * 10 + d;
    }
    qint64 scale = 1;
    for (int i = 0; i < qMax(decimals, 0); ++i)
        scale *= 10;
    // A value that is not a whole number of the parameter's steps cannot be
    // written as typed: the drive would take it cut down.
    const qint64 scaled = multiplier * digits;
    if (scaled % scale != 0) {
        warn(message(41));
        return;
    }
    const QString productText = QString::number(scaled / scale);
    const double clamped = LimitParaValue(productText, row);
    // If limiting changed the number, it was out of range and is refused instead of being written
    // as another value. The comparison is made on text, with 15 digits so that whole numbers are
    // not rounded or given an exponent.
    if (QString::number(clamped, 'g', 15) != productText) {
        warn(message(41));
        return;
    }

    // The EEPWriteEnable option selects the "W" command; without it the value goes out with "P",
    // as the key writes do.
    const QString command = QVLOption.EEPWriteEnable.Checked() ? QStringLiteral("W") : QStringLiteral("P");
    const ExchangeResult write = exchangeParameter(row, productText, command);
    Link.CommError = write.status;
    // Only a value the drive answered as sent counts as taken: the blink
    // would show anything else as accepted.
    const double sent = clamped;
    // An empty text means that the drive confirmed the value. Otherwise the message depends on how
    // far the request got: answered by the drive, possibly arrived, or not delivered.
    if (const QString problem = WriteAnswerProblem(row, write, sent); !problem.isEmpty()) {
        // A value the drive answered otherwise is named with the one sent.
        const bool otherValue = write.ok() || write.failure == ExchangeFailure::EchoDiffers;
        const QString named = otherValue ? problem : ShownRowValue(row, sent) + QStringLiteral(": ") + problem;
        if (write.ok() || write.failure == ExchangeFailure::Exception || write.failure == ExchangeFailure::EchoDiffers)
            warn(message(167) + u'\n' + named);
        else if (RequestMayHaveArrived(write))
            warn(message(166) + u'\n' + named);
        else
            warn(message(3));
        return;
    }

    const int blinkMs = QVLOption.LedDispTime.Position;
    // Confirms the accepted value by blinking it three times against the empty label, with each
    // state held for the set display time, before the mode ends.
    for (int i = 0; i < 3; ++i) {
        m_fcLabel = m_typed;
        refresh();
        programClock().sleep(blinkMs);
        m_fcLabel = QStringLiteral("fc  ");
        refresh();
        programClock().sleep(blinkMs);
    }
    directOff();
}

} // namespace qvl
