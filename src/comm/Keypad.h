#pragma once
// The on-screen keypad without its window: the panel image read from the
// drive (FC10) and decoded into four display glyphs and seven lamps for two
// blink phases, the key strobes (FA10) and key codes (FA11) sent once per
// pass of the polling loop, the frequency direct input, and the close road
// with its disconnection warning.
//
// The window (comm/QVL_LKV.h) owns one KeypadSession, forwards the user's
// presses to it and draws what it holds; the session tells the window
// through KeypadView when to redraw, close or ask the close question. Every
// request goes through the one exchange (comm/Exchange.h) or
// TransactParameter; the loop lets events run through the program's clock.

#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>

namespace qvl {

// --- Glyphs -------------------------------------------------------------------

// Number of items of the glyph table (codes 0-255, then six blanks).
constexpr int kGlyphCount = 262;
// The glyph that shows seven-segment code n (bit 0 segment a ... bit 6 g,
// bit 7 the point); a space for a code that shows nothing.
QChar glyphForCode(int code);
// The seven-segment code a glyph is drawn with (the reverse of the table,
// plus "o" for the link-failure text); 0 for a space or an unknown glyph.
quint8 segmentsForGlyph(QChar glyph);
// The glyph of a digit with its decimal point ("=" for 0 ... ")" for 9), and back.
QChar decimalGlyph(int digit);
int digitOfDecimalGlyph(QChar glyph); // -1 when it is none

// Shown while the panel image cannot be read (phase A; phase B is blank).
inline const QString kLinkFailureText = QStringLiteral("coMe");
inline const QString kBlankDisplay = QStringLiteral("    ");

// "21" -> "00100001": the two hex digits as eight binary digits.
QString HexToBitString8(const QString &hex);

// --- Panel image --------------------------------------------------------------

// What one FC10 answer carries.
struct PanelImage {
    // Cells 0 and 1: the lamp bits of phases A and B as "0"/"1" texts (filled
    // when a phase is shown); cells 2-5 the glyphs of phase A from the left,
    // cells 6-9 those of phase B.
    std::array<QString, 10> cells;
    QString statusA = QStringLiteral("00"); // lamp byte of phase A, two hex digits
    QString statusB = QStringLiteral("00");
    QString textA = kBlankDisplay;
    QString textB = kBlankDisplay;
};

// Decodes the ten data bytes after `dataOffset` of an FC10 answer (maker: 4,
// or 5 with a station byte; MODBUS-RTU: 3). Bytes past `length` count as 0.
PanelImage decodeDisplayReply(const quint8 *answer, int length, int dataOffset);

// Lamps, by their bit in the lamp byte.
enum KeypadLamp : quint8 {
    LampRun = 0x01, // FRUN
    LampVec = 0x02, // FVEC
    LampEcn = 0x04, // FECN
    LampMon = 0x08, // FMON
    LampPrg = 0x10, // FPRG
    LampPc = 0x40,  // FPC
    LampPf = 0x80,  // FPF
};
// The lamps a lamp-bit text ("00100001") lights; bit 5 lights nothing.
quint8 lampsFromBits(const QString &bits);

// --- Keys ---------------------------------------------------------------------

enum class KeypadKey { Run, Stop, Up, Down, Mon, Ent };
// Key codes added to the pass's base; the release values of UP and DOWN.
constexpr int kKeyCodeRun = 1, kKeyCodeStop = 2, kKeyCodeUp = 4, kKeyCodeDown = 8, kKeyCodeMon = 16,
              kKeyCodeEnt = 32;
constexpr int kUpReleaseValue = 260, kDownReleaseValue = 264;

// The loop reads the panel at most once in this many milliseconds (a little
// under two frames of the display); between reads it waits with events
// running, and a key ends the wait.
constexpr int kPanelPollMs = 30;

// The time field of a pass: the milliseconds since the last pass in units of
// 4 ms, at most 255 (it travels in the high byte of the key value).
int passTimeUnits(quint32 lastTick, quint32 now);

// --- The session --------------------------------------------------------------

// What the session asks of its window.
class KeypadView {
public:
    virtual ~KeypadView() = default;
    // The display, the lamps, the direct-input label or the key areas changed.
    virtual void refresh() = 0;
    // The blink timer: started with the loop, stopped at its end.
    virtual void setBlinkRunning(bool running) = 0;
    // Closes the window (its close handler calls KeypadSession::FormClose).
    virtual void closeWindow() = 0;
    // Shows the disconnection warning without stopping the loop; the answer
    // comes back through KeypadSession::closeWarningAnswered. False: the view
    // cannot, and the session asks through the message service at once.
    virtual bool showCloseWarning() { return false; }
    // Gives the focus to the direct input's key receiver.
    virtual void focusDirectInput() {}
};

// Keys of the direct input besides the characters.
enum class DirectKey { Enter, Backspace, Delete, Escape };

class KeypadSession {
public:
    explicit KeypadSession(KeypadView *view = nullptr) : m_view(view) {}
    void setView(KeypadView *view) { m_view = view; }

    // --- Lifecycle ---
    // A new show: request flags, warning state and phase reset.
    void FormShow();
    // The polling loop; returns when the window closed or the link check
    // failed. The link check runs again at its end and the port is closed.
    void RunKeyPadLoop();
    // The window closed: the port is closed, the blink timer stopped.
    void FormClose();
    // The blink timer fired.
    void flipPhase() { m_phaseA = !m_phaseA; }

    // --- Keys ---
    void pressKey(KeypadKey key);
    void releaseKey(KeypadKey key);
    // The close label or menu item: ignored while the warning is shown.
    void LKVExitClick();
    // The warning's answer (1 OK, 2 Cancel): the answer first, then the
    // done flag, which the loop reads once per pass.
    void closeWarningAnswered(int answer);

    // --- Direct input ---
    void toggleDirectInput();
    void directChar(QChar c);
    void directKey(DirectKey key);

    // --- The parts of a pass (the loop runs them in this order) ---
    // The base of the pass's key values (T x 256), and the pass's time noted.
    int beginPass();
    // Reads FC10 and keeps its image; the status lands in Link.CommError.
    bool KeyPadTransfer();
    void updateDisplay();
    void keyStep(int base);
    void closeStep();
    // A key press or release, a close request or the warning's answer waits
    // for the key step or the close step: the loop's wait ends.
    bool inputWaiting() const;
    // Whether closing must warn of a disconnection first.
    bool NeedCloseWarning();

    // --- What the window shows ---
    const QString &display() const { return m_display; } // FLED
    quint8 lamps() const { return m_lamps; }
    const QString &directLabel() const { return m_fcLabel; } // FCLabel
    bool directInputActive() const { return m_directActive; }
    bool keysVisible() const { return m_keysVisible; } // MON, UP, DOWN, ENT
    bool loopRunning() const { return m_loopRunning; }
    bool linkUp() const { return m_linkUp; }
    bool phaseA() const { return m_phaseA; }
    bool warningShown() const { return m_warningActive; }
    const QString &typedText() const { return m_typed; }
    const PanelImage &image() const { return m_image; }
    // The text the key receiver of the direct input holds (Edit1).
    const QString &editText() const { return m_editText; }

    // The loop's tick of its last pass (tests set up the first pass's time).
    void setLastTick(quint32 tick) { m_lastTick = tick; }

private:
    bool findRows();
    void writeKey(int row, const QString &data);
    void strobe(int value);
    void closeNow();
    void directOff();
    void refresh();
    void enterDirectValue();

    KeypadView *m_view = nullptr;

    // Request flags, cleared by the key step (or the close step) of a pass.
    bool m_runPending = false, m_stopPending = false, m_upHeld = false, m_downHeld = false,
         m_monPending = false, m_entPending = false, m_closeRequested = false;
    bool m_upRelease = false, m_downRelease = false;
    // A press or release since the last key step.
    bool m_keyWaiting = false;
    bool m_loopRunning = false, m_linkUp = false, m_directActive = false, m_pointTyped = false;
    bool m_phaseA = true;
    bool m_keysVisible = false;

    int m_rowFC10 = -1, m_rowFA11 = -1, m_rowFA10 = -1;
    int m_digitCount = 0;
    PanelImage m_image;
    QString m_display = kBlankDisplay;
    quint8 m_lamps = 0;
    QString m_fcLabel;
    QString m_typed = QStringLiteral("fc  ");
    QString m_editText;
    QChar m_decimalGlyph;
    quint32 m_lastTick = 0;

    // The warning: shown (no second close request meanwhile), its answer, and
    // the done flag that hands the answer over.
    bool m_warningActive = false;
    int m_warningAnswer = 0;
    std::atomic<bool> m_warningDone{false};
};

} // namespace qvl
