#pragma once
// The drive search of the start-up form. The form does not use the link
// routines of the communication settings: it holds its own port lists, line
// indexes and time-out, and its own port listing, drive detection and port
// opening. Its requests go through the one exchange (comm/Exchange.h) with
// the form's own options, which differ from the settings' in small points:
//   - the maker's protocol never carries a station byte;
//   - MODBUS-RTU always addresses slave 251 (the link's ModbusSlaveAddr
//     stays as it is), and the one-shot request after a failed probe leaves
//     the slave byte out;
//   - both waits of a transaction use the form's own time-out ([Comms]
//     Delay as read at start-up), and the link lamp is left alone;
//   - the listing and the detection move a progress bar and let events run
//     before each port and each row, so that Cancel works.
// The port the search finds stays open (Link.CommHandle) for the reads the
// form makes next.

#include <QString>
#include <QStringList>
#include <functional>

#include "comm/Exchange.h"
#include "platform/MessageService.h"

namespace qvl {

// The detection table: 30 rows of baud rate, parity and protocol index,
// each item the decimal text of an index. On one port: even parity at 9600,
// 19200, 38400, 57600 and 115200 bps, each in the maker's protocol and then
// in MODBUS-RTU; then the same with odd parity, then with no parity.
struct DetectionTable {
    QStringList ComboSpeed;
    QStringList ComboParity;
    QStringList ComboProtocol;
};
DetectionTable detectionTable();

// One row of the table as indexes.
struct DetectionRow {
    int speed = 0;
    int parity = 0;
    int protocol = 0;
};
DetectionRow detectionRow(const QStringList &speeds, const QStringList &parities, const QStringList &protocols,
                          int row);

// One row of the table on one port, as both detections run it: open the port
// at the row's baud rate and parity (`open` gives 0 when it is open), probe
// in the row's protocol and, when the probe got no good answer, send one more
// probe with the one-shot flag set (`oneShot` true), whose outcome is not
// looked at: a drive that took the failed request for the start of a frame
// is brought back in step. True when the first probe was answered.
bool tryDetectionRow(const DetectionRow &row, const std::function<int(int speed, int parity)> &open,
                     const std::function<bool(int protocol, bool oneShot)> &probe);

// The progress window of the search as the search sees it; the start-up form
// gives it a real window, tests a recording one.
class SearchProgress {
public:
    virtual ~SearchProgress() = default;
    // Makes a new progress window with this caption and shows it (modeless).
    virtual void open(const QString &caption) = 0;
    virtual void setPosition(int percent) = 0;
    // Its Cancel was pressed.
    virtual bool cancelled() const = 0;
    virtual void close() = 0;
};

// The start-up form's lists, indexes and link copies.
struct StartupLink {
    StartupLink();

    // The names tried ("COM1" .. "COM15") and those that could be opened.
    QStringList ComboAllPort;
    QStringList ComboPort;
    int ComboPortIndex = -1; // the selected item of ComboPort
    QStringList ComboSpeed, ComboParity, ComboProtocol;
    int PortCount = 0;
    // Index in ComboPort of the port found.
    int FoundPort = 0;
    // Baud rate, parity and protocol indexes (as the settings' lists; 99:
    // nothing found).
    int Baudrate = 3;
    int Parity = 1;
    int Protocol = 0;
    // One-shot: the next request goes out without its start character (the
    // maker's protocol) or its slave byte (MODBUS-RTU).
    quint8 NoStartChar = 0;
    // The time-out of each wait of a transaction, milliseconds.
    qint16 Delay = 200;
    // The no-port text ("Message3") and where the boxes go.
    QString NoPortText = QStringLiteral("Usable serial port is not found.");
    Placement BoxPlacement;
    // The progress window of the running search, if any.
    SearchProgress *Progress = nullptr;

    // Closes the port and lists the names of ComboAllPort that open.
    void ListCommPorts();
    // Finds the port and line settings under which a drive answers: the
    // saved port with the saved settings ([Comms] Commport), then its table,
    // then every listed port with the table. Nothing found: the three line
    // indexes become 99.
    void DetectDrive();
    // Opens the port at that index of ComboPort: 0, or 1 on any failure.
    int OpenCommPortAt(int portIndex, int speedIndex, int parityIndex);
    // One exchange about a communication number, 16-bit; MODBUS-RTU when
    // `modbus` is non-zero. Clears `status` and sets it on any failure;
    // returns the value, 0 after a failure.
    quint32 TransactCommNo(const QString &comNo, const QString &data, quint8 &status, int modbus,
                           const QString &command);

    // The request builders: the length, 0 when refused.
    int BuildMakerFrameByNo(const QString &comNo, const QString &data, quint8 *request, const QString &command);
    int BuildModbusFrameByNo(const QString &comNo, const QString &data, quint8 *request, const QString &command);
    quint32 ParseMakerAnswerByNo(quint8 *answer, quint8 status, const QString &command);

    // The searches' read of one number over the open port, in the protocol
    // of `Protocol`; the status is left in Link.CommError. A read that failed
    // says how in *why (when given): "no answer", "bad answer", ...
    bool readNumber(const QString &comNo, qint16 *value, QString *why = nullptr);
    // The identification's and the start-up form's read of what the drive
    // is and how it is set: readNumber, and after a failure once more when
    // the line has had kSettleMs to fall silent (a late answer to the failed
    // read comes and goes meanwhile). A read that failed both times is
    // noted in FailedReads.
    bool readNumberSettled(const QString &comNo, qint16 *value, QString *why = nullptr);
    static constexpr int kSettleMs = 1000;
    // The settled reads that failed since the search's identification
    // began, each as "<number>: <how>".
    QStringList FailedReads;

    // The form's exchange options for the protocol (`modbus` non-zero:
    // MODBUS-RTU): no station byte, slave 251, the lead byte unless the
    // one-shot NoStartChar is set, the time-out Delay, the lamp left alone.
    ExchangeOptions exchangeOptions(int modbus) const;

    // A step of the listing or the detection: the bar, pending events, and
    // whether Cancel was pressed.
    bool stepCancelled(int percent);

private:
    // One row of the table on one port: true when the drive answered.
    bool tryRow(int portIndex, int row);
    // The "0000" read of the detection; `oneShot`: the second probe after a
    // failed one, without its lead byte, whose answer is not looked at.
    bool probe(int protocol, bool oneShot);
    // A request that was built spends the one-shot NoStartChar; true when
    // the exchange succeeded.
    bool spendOneShot(ExchangeFailure failure);
    int buildFrameByNo(const QString &comNo, const QString &data, quint8 *request, const QString &command, int modbus);
    bool cancelled() const { return Progress && Progress->cancelled(); }
};

// What the search ended with.
enum class SearchOutcome {
    Identified,   // the drive answered and its type was found
    NotIdentified,// the drive answered, no type matches ("Message122"), or
                  // an identification read failed (the link failure box)
    Failed,       // no port, cancelled, or no drive answered ("Message4")
    Aborted,      // the identification returned -1: StartupAbort is set
};

// Identifies the drive over the open port: 1 found, 0 not, -1 error.
using StartupIdentify = std::function<int(int *typeIdx, int *capaIdx, int *cpuIdx)>;

// The search: lists the ports, detects the drive, opens its port, identifies
// it and keeps the link settings found in the program ini [Comms]. The three
// indexes are those of the identification when it found the drive, else 0.
SearchOutcome SearchDriveAtStartup(StartupLink &link, SearchProgress &progress, const StartupIdentify &identify,
                                   int *typeIdx, int *capaIdx, int *cpuIdx);

} // namespace qvl
