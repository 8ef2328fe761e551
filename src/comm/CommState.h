#pragma once
// Process-wide state of the serial link: the link state (the one open port,
// the error flag of the last exchange, the time-out, the MODBUS frame gap and
// slave address, the line settings of the open port) and the link settings
// store, which holds what the communication settings dialog shows: protocol,
// station mode and number, port lists, baud rate, parity, data and stop bits,
// time-out, and the hidden flags other parts of the program use. The dialog
// binds its controls to the store; the frames and the transactions read it
// at every request. Both are loaded from and saved to the program ini [Comms].

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "comm/Frames.h"
#include "comm/SerialPort.h"

namespace qvl {

struct LinkState {
    // The one open serial port.
    std::shared_ptr<SerialPort> CommHandle;
    // 1 while CommHandle is open.
    quint8 CommPortOpen = 0;
    // Error flag of the last transaction.
    quint8 CommError = 0;
    // Time-out of each of the two waits of a transaction, milliseconds.
    qint16 CommTimeout = 200;
    // Pause after a MODBUS answer, milliseconds, by baud rate index.
    qint32 ModbusFrameGap = 2;
    // MODBUS-RTU: the line stays silent until then (the port clock's
    // microseconds), the silence after the last answer; 0 when none.
    qint64 LineQuietUntilUs = 0;
    // The requests whose answer did not come within their time-out and may
    // still come (late, or the rest of it), on one line: the device at its
    // line settings in one protocol. Until such an answer has come or can
    // no longer come it is never taken for another request's
    // (comm/Exchange.cpp).
    struct AwaitedRequest {
        EncodedFrame frame;   // the request and the rule of its answer
        quint64 number = 0;   // the request's number (RequestCount)
        qint64 sentUs = 0;    // when it went out (the port clock's microseconds)
        qint64 untilUs = 0;   // its answer cannot come after this any more
        int timeoutMs = 0;
        QByteArray part;      // what came of its answer within its time-out
        // Nothing earlier was awaited when it went out: its answer time is
        // the drive's own.
        bool alone = false;
        // The time its answer may take is over and no answer to a later
        // request has been heard since: a drive that answers in order may
        // still send it, so it is still stepped over, and a request whose
        // answer could pass for it first puts the line back in step.
        bool lost = false;
    };
    struct AwaitedLine {
        QString device;
        LineSettings line;
        bool modbus = false;
        QList<AwaitedRequest> requests; // in the order they went out
        // The last answer heard on the line: its request's number and when
        // it came (the port clock's microseconds).
        quint64 lastAnswerOf = 0;
        qint64 lastAnswerUs = 0;
        // The port was last closed then: nobody listened to the line until it
        // was opened again.
        qint64 closedAtUs = 0;
        // The last request whose own answer was heard for certain (it met its
        // rule): a drive that answers in order has answered every request
        // before it, or never will.
        quint64 inStepAfter = 0;
    } Awaited;
    // Requests sent so far: the number of the last one.
    quint64 RequestCount = 0;
    // Answers that came later than their request's time-out (or may have
    // been the next request's), as they were heard, the latest last (only
    // the last few are kept): how long after its request each came, and how
    // long the drive took for it, from the request or, when the request
    // waited behind the answer to an earlier one, from that answer.
    struct LateAnswer {
        quint64 number = 0;      // the late answers heard by then (LateAnswersHeard)
        quint64 heardAfter = 0;  // the requests sent by then (RequestCount)
        int answerMs = 0;
        int timeoutMs = 0;
        // Heard as it came; else found waiting when the next exchange began,
        // and its time is only as long as that.
        bool timed = true;
        // The request it answered (ExchangeResult::request), and how long
        // after that request went out it came.
        quint64 request = 0;
        int sinceSentMs = 0;
        // It came right after the answer to an earlier request that was late
        // itself: it waited behind that one, and says nothing of the drive.
        bool heldBack = false;
        // Nothing earlier was awaited when its request went out
        // (AwaitedRequest::alone).
        bool alone = false;
        // It may as well have been the answer to the request then on the
        // line, which asked the same: whose it was is not known.
        bool uncertain = false;
    };
    QList<LateAnswer> LateAnswers;
    quint64 LateAnswersHeard = 0;
    // The last few requests that only asked whether the drive answers
    // (ExchangeOptions::answerUsed off): what became of them says nothing of
    // a run's requests.
    QList<quint64> ProbeRequests;
    // Slave address of the last MODBUS request (its low byte is sent).
    qint32 ModbusSlaveAddr = 0;
    // Line settings of the open port as read back after setting them.
    LineSettings CommDcb;
    // The failure to open the port has been reported once.
    quint8 PortErrorShown = 0;

    void reset() { *this = LinkState(); }
};
extern LinkState Link;

// A drop-down list: its items, the selected index (-1: none), enabled.
struct ComboList {
    QStringList Items;
    int ItemIndex = -1;
    bool Enabled = true;
    QString Text() const { return ItemIndex >= 0 && ItemIndex < Items.size() ? Items[ItemIndex] : QString(); }
    // Selects the item with that text; -1 when it is not listed.
    void selectText(const QString &text) { ItemIndex = Items.indexOf(text); }
};

// The verdict on a number field bounded by low and high: the one reading of
// the station number and time-out fields, shared by the dialog's checks, the
// frames and the store.
struct NumberFieldCheck {
    bool ok = false;
    // 0 when ok, 41 out of range (the text becomes the bound), 67 not a number.
    int message = 0;
    QString text;  // the field's text afterwards
    int value = 0; // the number, truncated toward zero, when ok
};
NumberFieldCheck checkNumberField(const QString &text, int low, int high);

struct RSsetSettings {
    RSsetSettings();

    // Protocol: 0 the maker's protocol ("QUORVEL Inverter"), 1 MODBUS-RTU.
    int ProtocolGr1 = 0;
    // "Set number" and "Broadcast"; change them through setAppendNo and
    // setDouhou, which run the click handlers as a click does.
    bool AppendNo = false;
    bool Douhou = false;
    // The station number field (text) with its up-down position; enabled
    // only while "Set number" is checked.
    QString IdNmb = QStringLiteral("0");
    int UpDown1 = 0;
    bool IdNmbEnabled = false;

    // The ports that are tried ("COM1" .. "COM15"), the ports that could be
    // opened, and the list the user chooses from (enabled with its group box).
    QStringList ComboAllPort_COM;
    QStringList PC_ComboPort_COM;
    ComboList ComboBox1;
    int PortCount = 0;

    // Time-out field (text) and its up-down position, 30 to 5000.
    QString Edit1 = QStringLiteral("200");
    int UpDown2 = 200;

    // The numbers the two fields hold as their check reads them ("3." is
    // 3); a text the check refuses gives the last one it took (the up-down
    // position). The frames and the store use these.
    int stationNumber() const;
    int timeoutMs() const;

    // Item indexes of the line-setting lists (tables below).
    int CommSpeed = 4;
    int CommParity = 1;
    int CommSize = 1;
    int CommStop = 0;

    // Hidden: transfers locked after an aborted multi-rating check.
    bool SpDrv1 = false;
    // Hidden: the message about a missing port may be shown.
    bool PortChk = true;

    // The last field check of the dialog failed.
    quint8 InputError = 0;
    // Result of the drive detection: the port index in PC_ComboPort_COM and
    // the protocol, baud rate and parity indexes; 99 in the last three: no
    // drive answered.
    int FoundPort = 0;
    int FoundProtocol = 0;
    int FoundSpeed = 0;
    int FoundParity = 0;
    // What the dialog showed when it was opened, for the change colouring.
    int OldProtocol = 0;
    int OldPort = -1;
    int OldSpeed = 4;
    int OldParity = 1;
    int OldNumber = 0;
    bool OldAppendNo = false;

    // Per-request state of the frame builders.
    quint8 LongRead = 0;
    qint32 DataBytes = 0;
    quint8 NoStartChar = 0;

    // Click handlers of the two station-mode check boxes.
    void AppendNoClick();
    void DouhouClick();
    // Sets a check box from code; its handler runs when the state changes.
    void setAppendNo(bool checked);
    void setDouhou(bool checked);

    void reset() { *this = RSsetSettings(); }
};
extern RSsetSettings RSset;

// Line-setting tables by item index.
constexpr int kBaudRateCount = 8;
extern const int kBaudRates[kBaudRateCount];   // 1200 .. 115200
extern const int kDataBits[2];                 // 7, 8
extern const LineSettings::StopBits kStopBits[3];
extern const LineSettings::Parity kParities[3];

// Defaults of [Comms].
namespace CommDefaults {
constexpr int Protocol = 0;
constexpr int Baudrate = 4;
constexpr int Parity = 1;
constexpr int Stopbits = 0;
constexpr int Bytesize = 1;
constexpr int Id = 0;
constexpr int Delay = 200;
constexpr int DelayMin = 30;
constexpr int DelayMax = 5000;
} // namespace CommDefaults

// Pause after a MODBUS answer for a baud rate index: 24, 12, 6, 3, 2, then 1 ms.
int ModbusFrameGapFor(int speedIndex);
// The silence a MODBUS-RTU line keeps between the last byte of an answer and
// the next request, microseconds: 3.5 characters at the line's settings
// (start, data, parity and stop bits), 1750 above 19200 bps, and never less
// than the frame gap `gapMs` asks.
qint64 modbusSilenceUs(const LineSettings &line, int gapMs);

// The line settings at the given item indexes; false when one is out of range.
bool lineSettingsAt(int speed, int size, int stop, int parity, LineSettings *out);

// Reads [Comms] of the program ini into the store and the link state.
// Indexes outside their tables and a station number outside 0-255 take their
// defaults; a time-out outside 30-5000 is brought to the nearer bound (a
// time-out of 0 or of tens of seconds would make every exchange fail).
void LoadCommSettings();
// Writes the store to [Comms] and takes the time-out from Edit1, as the
// dialog does when it closes. While no port is listed the saved port stays.
// The file is replaced once; false, with the reason in *error, when it could
// not be written (the settings hold for the run all the same).
bool SaveCommSettings(QString *error = nullptr);

} // namespace qvl
