#pragma once
// The simulated drive without its line: it cuts requests out of the bytes
// received, checks them by its own settings, keeps the parameter values
// (EEPROM and RAM images), builds the answers and applies the faults a test
// asked for. The pseudo-terminal and the timing live in SimulatedDrive.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

#include "TypeTable.h"

namespace drivesim {

enum class Protocol { Maker, Modbus };
enum class Parity { None, Even, Odd };

struct DriveConfig {
    Protocol protocol = Protocol::Maker;
    int baud = 19200;
    Parity parity = Parity::Even;
    int dataBits = 8;
    // Own station number (maker: frames carry it, or FF; MODBUS: the slave
    // address answered besides 251); -1 for none.
    int station = -1;
    // Maker: frames carry a station byte, FF accepted. MODBUS: slave 0 is
    // answered (a standard slave stays silent).
    bool broadcast = false;
    // Answers come after the line time of request and answer at the baud rate.
    bool lineTime = false;

    // Bits of one character on the line.
    int bitsPerChar() const { return 1 + dataBits + (parity == Parity::None ? 0 : 1) + 1; }
    bool makerHasStation() const { return station >= 0 || broadcast; }
};

// A fault applied to the next requests the drive would answer.
struct Fault {
    enum class Kind {
        Silence,          // no answer (the request does not reach the drive)
        Late,             // the answer comes delayMs later
        Pieces,           // the first splitAt bytes, then the rest delayMs later
        Cut,              // only the first splitAt bytes; the rest never comes
        ExtraBytes,       // `bytes` appended to the answer
        BadCheck,         // the sum or the CRC spoilt
        WrongFunction,    // MODBUS function code `code` (maker: command letter "X")
        Exception,        // MODBUS exception answer with code `code` (maker: the one byte NAK, 15h)
        WrongAddress,     // the address bytes (MODBUS: the slave, and the register of an echo) changed
        LowerCaseCommand, // maker: the command letter in lower case
        LeadingGarbage,   // `bytes` sent before the answer
        MissingStation,   // maker: the station byte left out
        ExtraStation,     // maker: a station byte (`code`) put in
        Disappear,        // from this request on nothing is answered (a cable pulled mid-run)
        Held,             // the request reaches the drive delayMs late: it acts on it (and on the
                          // requests after it) then
        Delayed,          // the answer comes delayMs later, and the answers after it do not wait
                          // for it (a link that delays some answers: a later one may come first)
    };
    Kind kind = Kind::Silence;
    int count = 1;    // requests it applies to; -1: until cleared
    // Only every n-th request the drive takes (the n-th, 2n-th, ...,
    // counted over all requests addressed to it); 0: each request.
    int every = 0;
    int delayMs = 0;
    int splitAt = 0;  // 0: half the answer
    int code = 0;
    QByteArray bytes;
    // Only requests about this number (its two address bytes); -1: any.
    int address = -1;
    // Only reads, only writes ("W" and "P"; MODBUS function 6), or any request.
    enum class Request { Any, Read, Write };
    Request request = Request::Any;

    // The same fault for requests about one number only.
    Fault on(quint16 number) const
    {
        Fault f = *this;
        f.address = number;
        return f;
    }

    // The same fault on every n-th request, until cleared.
    Fault everyNth(int n) const
    {
        Fault f = *this;
        f.every = n;
        f.count = -1;
        return f;
    }

    // The same fault for reads only, or for writes only.
    Fault reads() const
    {
        Fault f = *this;
        f.request = Request::Read;
        return f;
    }
    Fault writes() const
    {
        Fault f = *this;
        f.request = Request::Write;
        return f;
    }

    static Fault make(Kind kind, int requests, int delayMs = 0, int splitAt = 0, int code = 0,
                      const QByteArray &bytes = QByteArray())
    {
        Fault f;
        f.kind = kind;
        f.count = requests;
        f.delayMs = delayMs;
        f.splitAt = splitAt;
        f.code = code;
        f.bytes = bytes;
        return f;
    }
    static Fault silence(int requests = 1) { return make(Kind::Silence, requests); }
    static Fault late(int ms, int requests = 1) { return make(Kind::Late, requests, ms); }
    static Fault pieces(int firstBytes, int gapMs, int requests = 1)
    {
        return make(Kind::Pieces, requests, gapMs, firstBytes);
    }
    static Fault cut(int firstBytes, int requests = 1) { return make(Kind::Cut, requests, 0, firstBytes); }
    static Fault extra(const QByteArray &b, int requests = 1) { return make(Kind::ExtraBytes, requests, 0, 0, 0, b); }
    static Fault badCheck(int requests = 1) { return make(Kind::BadCheck, requests); }
    static Fault wrongFunction(int fc = 4, int requests = 1) { return make(Kind::WrongFunction, requests, 0, 0, fc); }
    static Fault exception(int code = 2, int requests = 1) { return make(Kind::Exception, requests, 0, 0, code); }
    static Fault wrongAddress(int requests = 1) { return make(Kind::WrongAddress, requests); }
    static Fault lowerCase(int requests = 1) { return make(Kind::LowerCaseCommand, requests); }
    static Fault garbage(const QByteArray &b, int requests = 1)
    {
        return make(Kind::LeadingGarbage, requests, 0, 0, 0, b);
    }
    static Fault missingStation(int requests = 1) { return make(Kind::MissingStation, requests); }
    static Fault extraStation(int station, int requests = 1)
    {
        return make(Kind::ExtraStation, requests, 0, 0, station);
    }
    static Fault disappear() { return make(Kind::Disappear, 1); }
    static Fault held(int ms, int requests = 1) { return make(Kind::Held, requests, ms); }
    static Fault delayed(int ms, int requests = 1) { return make(Kind::Delayed, requests, ms); }
};

// The name of each kind of fault, as the command line and the log give it.
QString faultKindName(Fault::Kind kind);
// The kind of that name; false when there is none.
bool faultKindNamed(const QString &name, Fault::Kind *kind);

// Per-number behaviour that later features plug in (identity profiles, a
// value taking effect late, the keypad panel, monitor items, trip history).
// The functions run on the drive's thread with the drive locked: they must
// not call the SimulatedDrive back.
struct RegisterHook {
    // A value to answer instead of the stored one.
    std::function<std::optional<quint32>(quint16 address)> read;
    // Called for a write; true when handled (the value is then not stored).
    std::function<bool(quint16 address, quint32 value, bool eeprom)> write;
    // The ten data bytes of a long read.
    std::function<std::optional<QByteArray>(quint16 address)> longRead;
};

// How a written value takes effect (a drive re-rates itself after a change of
// its multi-rating or time unit): at once, after some reads that still give
// the previous value (or a value of its own while the drive settles), or
// never (the write is answered and forgotten).
struct WriteEffect {
    enum class Kind { AtOnce, AfterReads, Never };
    Kind kind = Kind::AtOnce;
    int reads = 0;                   // AfterReads: reads answered before the written value holds
    std::optional<quint32> settling; // answered meanwhile; none: the previous value

    static WriteEffect atOnce() { return {}; }
    static WriteEffect afterReads(int reads, std::optional<quint32> settling = std::nullopt)
    {
        return {Kind::AfterReads, reads, settling};
    }
    static WriteEffect never() { return {Kind::Never, 0, std::nullopt}; }
};

struct LoggedRequest {
    qint64 msecs = 0;       // since the drive started
    Protocol protocol = Protocol::Maker;
    int station = -1;       // station byte or slave address; -1 none
    char command = '?';     // 'R', 'W', 'P' (MODBUS: 'R' function 3, 'W' function 6)
    quint16 address = 0;
    quint32 value = 0;      // the value answered or written
    QString verdict;        // "answered", "bad sum", "line settings differ", ...
    QString fault;          // the fault that changed the answer ("late"), if any
    QByteArray raw;
    // The silence of the line before the request: from the drive's last
    // answer on that terminal to the request's first bytes, microseconds;
    // -1 before the first answer.
    qint64 silenceUs = -1;

    QString number() const; // the address as four hex digits
    QString toLine() const;
};

// A piece of the answer and when it goes out, from the end of the request.
struct Emission {
    qint64 delayUs;
    QByteArray bytes;
    // The drive answers one request at a time: the answers after this one
    // wait for it. Not so for an answer the line delays on its way.
    bool holdsBack = true;
};

class DriveEngine {
public:
    DriveEngine(const DriveConfig &config, const TypeTable &table);

    const DriveConfig &config() const { return m_config; }
    void setConfig(const DriveConfig &config) { m_config = config; }

    // Length of the request at the front of `buffer`: > 0 a frame of that
    // length (maybe not complete yet), 0 more bytes needed, -1 the front is
    // no request (dropped once the line falls silent).
    int frameLength(const QByteArray &buffer) const;

    // One complete request. `lineOk`: the line settings the program set
    // match the drive's. Returns the log entry; `out` gets what to send.
    LoggedRequest handle(const QByteArray &frame, bool lineOk, QList<Emission> *out);
    // Bytes that never formed a request, at the silence after them.
    LoggedRequest handleLeftover(const QByteArray &bytes) const;

    // --- Values -------------------------------------------------------------
    quint32 ram(quint16 address) const { return m_ram.value(address, 0); }
    quint32 eeprom(quint16 address) const { return m_eeprom.value(address, 0); }
    void setValue(quint16 address, quint32 value);
    int width(quint16 address) const { return m_width.value(address, 2); }

    void setHook(quint16 address, const RegisterHook &hook) { m_hooks.insert(address, hook); }
    void clearHook(quint16 address) { m_hooks.remove(address); }

    // How later writes of the number take effect.
    void setWriteEffect(quint16 address, const WriteEffect &effect);
    // The next reads of the number answer these values in turn (a value not
    // settled yet, an answer of 0xFFFF), then the stored value again.
    void queueReads(quint16 address, const QList<quint32> &values);

    // --- Faults -------------------------------------------------------------
    void addFault(const Fault &fault) { m_faults.push_back(fault); }
    void clearFaults() { m_faults.clear(); }

    // Addresses read as ten data bytes.
    static bool isLongReadAddress(quint16 address) { return address == 0xFC10 || address == 0xF300; }

private:
    // The first fault for a request about `address` (a write when `write`).
    std::optional<Fault> takeFault(quint16 address, bool write);
public:
    // How long the request in `frame` (whole, as frameLength cuts it) is held
    // before the drive acts on it: the delay of a `Held` fault that applies
    // to it as the next request taken (and is then used up), or 0.
    int takeHold(const QByteArray &frame);

private:
    bool faultApplies(const Fault &f, qint64 taken, quint16 address, bool write) const;
    // The value a read answers; counts the read for queued and settling values.
    quint32 readValue(quint16 address);
    QByteArray longReadData(quint16 address);
    QByteArray registerWords(quint16 address, int count);
    void store(quint16 address, quint32 value, bool eeprom);

    LoggedRequest handleMaker(const QByteArray &frame, QByteArray *answer, std::optional<Fault> *fault);
    LoggedRequest handleModbus(const QByteArray &frame, QByteArray *answer, std::optional<Fault> *fault);
    void applyMakerFault(const Fault &f, QByteArray *answer) const;
    void applyModbusFault(const Fault &f, const QByteArray &frame, QByteArray *answer) const;

    DriveConfig m_config;
    QHash<quint16, quint32> m_ram;
    QHash<quint16, quint32> m_eeprom;
    QHash<quint16, int> m_width;
    QHash<quint16, RegisterHook> m_hooks;
    QHash<quint16, WriteEffect> m_effects;
    struct Settling {
        int reads;
        quint32 value;
    };
    QHash<quint16, Settling> m_settling;
    QHash<quint16, std::deque<quint32>> m_queued;
    std::deque<Fault> m_faults;
    // Requests addressed to the drive so far (what `Fault::every` counts).
    qint64 m_requestsTaken = 0;
};

// Sum and CRC as the drive computes them.
quint8 makerSum(const QByteArray &bytes, int count);
quint16 modbusCrc(const QByteArray &bytes, int count);

} // namespace drivesim
