/*
 * Turns read and write requests into serial frames of the maker's protocol or MODBUS-RTU, and
 * judges and reads the bytes that come back. encodeRequest() works from the description alone; the
 * link functions fill that description from RSset and Model first, then record their effects on
 * RSset and Link. The answer rule is fixed together with the request bytes, and the later checks
 * use both, so an EncodedFrame has to be kept until its answer is dealt with. The length and check
 * functions that take no rule read the station mode again when called, so the settings must still
 * be those the request was built with. Values are read out only after an answer has passed its
 * check.
 */
#include "comm/Frames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "comm/CommState.h"
#include "model/Datas.h"

namespace qvl {

namespace {

// Each entry is what eight shift steps make of one byte value, so ModbusCrc16() needs one lookup
// per byte. 0xA001 is the CRC-16 polynomial in reflected form, which is why bits leave at the low
// end. Entry 1 runs 0xA001, 0xF001, 0xD801, 0xCC01, 0xC601, 0xC301, 0xC181 and ends at 0xC0C1.
constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = static_cast<quint16>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
        table[static_cast<size_t>(i)] = crc;
    }
    return table;
}
constexpr std::array<quint16, 256> kCrcTable = makeCrcTable();

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// A first character outside Latin-1 becomes '\0', just as an empty command does, and
// encodeRequest() refuses both.
char commandLetter(const QString &command)
{
    return command.isEmpty() ? '\0' : static_cast<char>(command.at(0).toLatin1());
}

// Writes a frame front to back; `len` is both the next free position and the length so far.
struct Appender {
    quint8 *buf;
    int len = 0;
    void add(quint8 b)
    {
        // A byte beyond the buffer is dropped and `len` stays put. The longest frame built here
        // has 11 bytes: "/", station, "L", letter, two address bytes, four data bytes and the sum.
        if (len < kFrameBufferSize)
            buf[len++] = b;
    }
    // High byte first; bits above the low 16 are cut off, so -1 goes out as FF FF.
    void add16(quint32 v)
    {
        add(static_cast<quint8>(v >> 8));
        add(static_cast<quint8>(v));
    }
    void add32(quint32 v)
    {
        add16(v >> 16);
        add16(v);
    }
};

// The MODBUS counterpart of currentMakerStation(): broadcast is slave 0 here but 0xFF in the
// maker's protocol. With no station mode it gives 251, the default of FrameRequest.
qint32 slaveAddress()
{
    switch (currentStationMode()) {
    case StationMode::Number:
        return currentStationNumber();
    case StationMode::Broadcast:
        return 0;
    case StationMode::None:
        break;
    }
    return 251;
}

// Must agree with currentMakerStation() being 0 or more, since the encoder decides by that number
// whether a station byte is sent and expected back.
bool hasStationByte()
{
    return currentStationMode() != StationMode::None;
}

quint32 bigEndian(const quint8 *p, int count)
{
    quint32 v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

// `last` is an index and is included in the sum; a negative one gives 0.
quint8 SumChecksum(const quint8 *bytes, int last)
{
    unsigned sum = 0;
    for (int i = 0; i <= last; ++i)
        sum += bytes[i];
    return static_cast<quint8>(sum & 0xFF);
}

// Starts from 0xFFFF, which is also the result for a count of 0. The low byte of the result goes
// on the line first, unlike the other 16-bit fields of a frame.
quint16 ModbusCrc16(const quint8 *bytes, int count)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < count; ++i)
        crc = static_cast<quint16>((crc >> 8) ^ kCrcTable[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

quint8 HexPairToByte(QChar d0, QChar d1)
{
    // A character that is no hex digit takes part as -1 instead of being refused. That is how "r3"
    // becomes 0xF3: -1 * 16 + 3 = -13, whose low 8 bits are 0xF3.
    return static_cast<quint8>((hexDigit(d0) * 16 + hexDigit(d1)) & 0xFF);
}

qint32 DataTextToInt32(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const ushort u = text.at(i).unicode();
        if (u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f')
            ++i;
        else
            break;
    }
    bool negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    // One more than the largest qint32, which is the magnitude of the smallest: "-2147483648"
    // comes through exactly, while "2147483648" is held at 2147483647.
    constexpr qint64 kLimit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (; i < n; ++i) {
        const ushort u = text.at(i).unicode();
        if (u < '0' || u > '9')
            break;
        // Once the value has passed the limit, further digits are stepped over. At most 2147483648
        // is multiplied by ten, so the qint64 cannot overflow however long the text is, and the
        // value stays large enough to be clamped below.
        if (value <= kLimit)
            value = value * 10 + (u - '0');
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (value < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value);
}

// Only the first four characters count, and `*reg` is left untouched when the text is too short.
bool ComNoToRegister(const QString &comNo, quint16 *reg)
{
    if (comNo.size() < 4)
        return false;
    *reg = static_cast<quint16>((HexPairToByte(comNo[0], comNo[1]) << 8) | HexPairToByte(comNo[2], comNo[3]));
    return true;
}

// AppendNo takes precedence: with Douhou set as well, the mode is still Number.
StationMode currentStationMode()
{
    if (RSset.AppendNo)
        return StationMode::Number;
    if (RSset.Douhou)
        return StationMode::Broadcast;
    return StationMode::None;
}

int currentMakerStation()
{
    switch (currentStationMode()) {
    case StationMode::Number:
        // The mask keeps the result within 0 to 255, so a station number can never be mistaken for
        // the -1 that means no station byte.
        return currentStationNumber() & 0xFF;
    case StationMode::Broadcast:
        return 0xFF;
    case StationMode::None:
        break;
    }
    return -1;
}

int currentStationNumber()
{
    return RSset.stationNumber();
}

bool isLongReadComNo(const QString &comNo)
{
    return comNo == QLatin1String("FC10") || comNo == QLatin1String("r300");
}

QString rowComNo(int row)
{
    // `row` counts from 0 and ParaLastIndex is itself a valid row. The cells lie one row further
    // down, so row 0 is read from cell row 1; the other lookups in ParaDat follow the same rule.
    const TParameters *p = Model.Parameters;
    if (!p || row < 0 || row > Model.ParaLastIndex)
        return QString();
    return p->ParaDat.Cells(PD::ComNo, row + 1);
}

bool isRow32Bit(int row)
{
    const TParameters *p = Model.Parameters;
    if (!p || row < 0 || row > Model.ParaLastIndex)
        return false;
    // Text that is no number converts to 0, so such a row, like an unknown one, counts as 16-bit.
    return p->ParaDat.Cells(PD::Byte, row + 1).trimmed().toInt() == 4;
}

namespace {

// One MODBUS register carries the request whole.
bool modbusCarriesWhole(bool is32Bit, bool read, qint32 value)
{
    // For a 32-bit parameter, a write of 70000 (0x11170) would leave only 0x1170, that is 4464, in
    // the register. Negative values are ruled out too, because their upper half is not zero.
    return !is32Bit || (!read && value >= 0 && value <= 0xFFFF);
}

} // namespace

bool RowRequestCarriedWhole(int row, const QString &data, const QString &command, FrameProtocol protocol)
{
    // The maker's protocol passes at once, since it has a four-byte form. An unknown row counts as
    // 16-bit and so passes as well; it is refused later for its empty number.
    return protocol != FrameProtocol::Modbus ||
           modbusCarriesWhole(isRow32Bit(row), command == QLatin1String("R"), DataTextToInt32(data));
}

namespace {

// The answer rule of a request about register `reg`.
AnswerRule answerRuleFor(const FrameRequest &r, quint16 reg)
{
    AnswerRule rule;
    rule.modbus = r.protocol == FrameProtocol::Modbus;
    // The long form exists for reads only: a write to the same number gets the ordinary echo, with
    // its check.
    const bool longAnswer = r.command == 'R' && r.longRead;
    rule.checkSum = !longAnswer;
    rule.reg = reg;
    rule.command = r.command;
    rule.echoesValue = r.command != 'R';
    if (rule.echoesValue) {
        const auto value = static_cast<quint32>(DataTextToInt32(r.data));
        // Cut to what the answer can carry: -1 is 0xFFFFFFFF as a 32-bit number, but two data
        // bytes come back as 0xFFFF.
        rule.value = r.is32Bit ? value : (value & 0xFFFFu);
    }
    if (rule.modbus) {
        // A read answer is slave, function, byte count, two bytes a register and the CRC: 5 + 2 =
        // 7 for one register, 5 + 10 = 15 for five. A write echo is as long as its request, 8
        // bytes.
        rule.length = r.command == 'R' ? (r.longRead ? 15 : 7) : 8;
        return rule;
    }
    rule.is32Bit = r.is32Bit;
    rule.stationByte = r.station >= 0;
    // Seven bytes are "/", the letter, two address bytes, two data bytes and the sum. 32 bits add
    // "L" and two data bytes, making 10, and a station byte adds one more. The long answer counts
    // as 15 with or without a station byte.
    rule.length = longAnswer ? 15 : (r.is32Bit ? 10 : 7) + (rule.stationByte ? 1 : 0);
    return rule;
}

// The builders' form: the request copied into the caller's buffer.
int copyOut(const EncodedFrame &frame, quint8 *request)
{
    // The whole array is copied whatever the frame length, so the caller's buffer must have room
    // for kFrameBufferSize bytes. A refused request fills it with zeros.
    std::memcpy(request, frame.bytes.data(), kFrameBufferSize);
    return frame.length;
}

// Fills in both the station byte and the slave address; the encoder uses the one that belongs to
// the protocol. Width and long read keep their 16-bit, short defaults until linkRowRequest() sets
// them.
FrameRequest linkRequest(FrameProtocol protocol, const QString &comNo, const QString &data, const QString &command)
{
    FrameRequest r = frameRequest(protocol, comNo, data, command);
    r.station = currentMakerStation();
    r.slaveAddress = slaveAddress();
    return r;
}

} // namespace

FrameRequest frameRequest(FrameProtocol protocol, const QString &comNo, const QString &data, const QString &command)
{
    FrameRequest r;
    r.protocol = protocol;
    r.comNo = comNo;
    r.command = commandLetter(command);
    r.data = data;
    return r;
}

EncodedFrame encodeRequest(const FrameRequest &r)
{
    EncodedFrame f;
    f.comNo = r.comNo;
    quint16 reg = 0;
    if (!ComNoToRegister(r.comNo, &reg) || r.command == '\0')
        return f;
    // The rule is set before the MODBUS refusals below, so a refused frame may carry one; only a
    // length of 0 tells that it was refused.
    f.answer = answerRuleFor(r, reg);
    const qint32 value = DataTextToInt32(r.data);
    const bool read = r.command == 'R';
    Appender a{f.bytes.data()};

    if (r.protocol == FrameProtocol::Maker) {
        if (r.leadByte)
            a.add('/');
        if (r.station >= 0)
            a.add(static_cast<quint8>(r.station));
        // "L" stands between the station byte and the command letter, the same order
        // MakerAnswerLayout expects of the answer.
        if (r.is32Bit)
            a.add('L');
        a.add(static_cast<quint8>(r.command));
        a.add16(reg);
        if (!read) {
            if (r.is32Bit)
                a.add32(static_cast<quint32>(value));
            else
                a.add16(static_cast<quint32>(value));
        }
        // The index a.len is one past the last byte written. The array starts zeroed, so that byte
        // adds nothing and the sum is that of the frame. A 16-bit read of "FC10" without station
        // is 2F 52 FC 10, sum 0x18D, so 8D is added.
        a.add(SumChecksum(a.buf, a.len));
        f.length = a.len;
        return f;
    }

    // A write to a long-read number would send the quantity 5 as the value,
    // and one register carries only the low 16 bits of a 32-bit parameter:
    // refuse what the drive would store wrongly and a read that would give a
    // cut value.
    if (!read && r.longRead)
        return f;
    if (!modbusCarriesWhole(r.is32Bit, read, value))
        return f;
    if (r.leadByte)
        a.add(static_cast<quint8>(r.slaveAddress));
    a.add(read ? 3 : 6);
    a.add16(reg);
    // The last field is a register count for a read and the value for a write. Long-read writes
    // have been refused above, so the 5 can only be a count.
    a.add16(r.longRead ? 5u : read ? 1u : static_cast<quint32>(value));
    // Without the slave byte the check still covers one byte more: the zero
    // after the frame.
    const quint16 crc = ModbusCrc16(a.buf, r.leadByte ? a.len : a.len + 1);
    // Low byte first: a read of register 0 from slave 1 is 01 03 00 00 00 01 with the CRC 0x0A84,
    // sent as 84 0A.
    a.add(static_cast<quint8>(crc & 0xFF));
    a.add(static_cast<quint8>(crc >> 8));
    f.length = a.len;
    return f;
}

bool answerMeetsRule(const quint8 *answer, const EncodedFrame &frame)
{
    const AnswerRule &rule = frame.answer;
    // No separate look at the echoed value is needed here: for a write, the MODBUS check compares
    // it with the request bytes.
    if (rule.modbus)
        return CheckModbusAnswer(answer, rule.length, frame.bytes.data(), rule.checkSum);
    return CheckMakerAnswerWith(answer, rule.length, rule.reg, rule.command, rule.is32Bit, rule.checkSum,
                                rule.stationByte) &&
           (!rule.echoesValue || makerAnswerData(answer, rule) == rule.value);
}

quint32 makerAnswerData(const quint8 *answer, const AnswerRule &rule)
{
    const MakerAnswerLayout layout(rule.stationByte, rule.is32Bit);
    // The data follow the two address bytes. For 32 bits without station the letter is at 2, the
    // address at 3 and 4, the data at 5 to 8 and the sum at 9, which makes the 10 bytes of the
    // rule.
    return bigEndian(answer + layout.address + 2, rule.is32Bit ? 4 : 2);
}

bool answersAlike(const EncodedFrame &earlier, const EncodedFrame &later)
{
    const AnswerRule &a = earlier.answer;
    const AnswerRule &b = later.answer;
    // A refused request was never sent, so no answer can belong to it.
    if (earlier.length <= 0 || later.length <= 0 || a.modbus != b.modbus || a.length != b.length)
        return false;
    if (a.modbus) {
        const quint8 *x = earlier.bytes.data();
        const quint8 *y = later.bytes.data();
        if (earlier.length != later.length || x[0] != y[0] || x[1] != y[1])
            return false;
        // A read answer carries the count of registers asked, a write echo
        // the register and the value.
        const int from = x[1] == 3 ? 4 : 2;
        return std::equal(x + from, x + 6, y + from);
    }
    return a.reg == b.reg && a.command == b.command && a.is32Bit == b.is32Bit && a.stationByte == b.stationByte &&
           a.echoesValue == b.echoesValue && a.value == b.value;
}

namespace {

// A MODBUS exception answer: slave, function with the high bit, code, CRC.
constexpr int kModbusExceptionLength = 5;

// Whether `count` bytes may begin a MODBUS answer to `request`, or its
// exception.
bool mayBeginModbusAnswer(const quint8 *bytes, int count, const quint8 *request, int length)
{
    if (count >= 1 && bytes[0] != request[0])
        return false;
    // With nothing received, or only a matching slave byte, either kind of answer is still
    // possible.
    if (count < 2)
        return true;
    if (bytes[1] == (request[1] | 0x80))
        return count < kModbusExceptionLength;
    if (bytes[1] != request[1] || count >= length)
        return false;
    // The third byte must be the byte count: 2 for one register, 10 for five. The data after it
    // cannot be foretold, so nothing further is compared.
    if (request[1] == 3)
        return count < 3 || bytes[2] == 2 * ((request[4] << 8) | request[5]);
    // A write echo repeats the request up to its CRC.
    return std::equal(bytes + 2, bytes + qMin(count, 6), request + 2);
}

// Tests each received byte against what its position demands. A NAK does not pass: it is a
// complete refusal by itself, which answerAtFront() recognizes.
bool mayBeginMakerAnswer(const quint8 *bytes, int count, const AnswerRule &rule)
{
    if (count >= rule.length)
        return false;
    const MakerAnswerLayout layout(rule.stationByte, rule.is32Bit);
    quint8 data[4] = {};
    const int dataBytes = rule.is32Bit ? 4 : 2;
    for (int i = 0; i < dataBytes; ++i)
        data[i] = static_cast<quint8>(rule.value >> (8 * (dataBytes - 1 - i)));
    for (int i = 0; i < count; ++i) {
        const quint8 b = bytes[i];
        // Positions that no branch names, namely the station byte, the data of a read and the sum,
        // fit with any content.
        bool fits = true;
        if (i == 0)
            fits = b == kMakerStart;
        else if (i == layout.letter)
            fits = isMakerLetterOf(b, rule.command);
        else if (rule.is32Bit && i == layout.letter - 1)
            fits = b == kMakerLong;
        else if (i == layout.address)
            fits = b == static_cast<quint8>(rule.reg >> 8);
        else if (i == layout.address + 1)
            fits = b == static_cast<quint8>(rule.reg);
        else if (rule.echoesValue && i >= layout.address + 2 && i < layout.address + 2 + dataBytes)
            fits = b == data[i - layout.address - 2];
        if (!fits)
            return false;
    }
    return true;
}

} // namespace

int answerAtFront(const quint8 *bytes, int count, const EncodedFrame &frame)
{
    const AnswerRule &rule = frame.answer;
    if (frame.length <= 0 || count <= 0)
        return 0;
    if (rule.modbus) {
        // Tried before the length test below, since an exception is shorter than the 7, 8 or 15
        // bytes of a regular answer and would otherwise look like an unfinished one.
        if (count >= kModbusExceptionLength && isModbusExceptionTo(bytes, count, frame.bytes.data()))
            return kModbusExceptionLength;
    } else if (bytes[0] == kMakerNak) {
        // No confusion with a regular answer is possible, because that one starts with "/".
        return 1;
    }
    if (count < rule.length || rule.length > kFrameBufferSize)
        return 0;
    // Only the first rule.length bytes are examined; more may follow them on the line.
    return answerMeetsRule(bytes, frame) ? rule.length : 0;
}

bool mayBeginAnswerTo(const quint8 *bytes, int count, const EncodedFrame &frame)
{
    if (frame.length <= 0)
        return false;
    const AnswerRule &rule = frame.answer;
    return rule.modbus ? mayBeginModbusAnswer(bytes, count, frame.bytes.data(), rule.length)
                       : mayBeginMakerAnswer(bytes, count, rule);
}

FrameRequest linkRowRequest(int row, const QString &data, const QString &command, FrameProtocol protocol)
{
    FrameRequest r = linkRequest(protocol, rowComNo(row), data, command);
    r.is32Bit = isRow32Bit(row);
    // Uses the number linkRequest() has just looked up. For an unknown row it is empty, which
    // makes encodeRequest() refuse the request.
    r.longRead = isLongReadComNo(r.comNo);
    return r;
}

FrameRequest linkNumberRequest(const QString &comNo, const QString &data, const QString &command,
                               FrameProtocol protocol)
{
    // Long read stays off here, so even "FC10" is requested and answered as a plain 16-bit number.
    return linkRequest(protocol, comNo, data, command);
}

EncodedFrame encodeLinkRowRequest(int row, const QString &data, const QString &command, FrameProtocol protocol)
{
    const FrameRequest r = linkRowRequest(row, data, command, protocol);
    // LongRead, and DataBytes below, are set even when the request is then refused;
    // Link.ModbusSlaveAddr changes only with a frame that can be sent.
    RSset.LongRead = r.longRead ? 1 : 0;
    if (protocol == FrameProtocol::Maker)
        RSset.DataBytes = Model.Parameters && row >= 0 && row <= Model.ParaLastIndex
                              ? Model.Parameters->ParaDat.Cells(PD::Byte, row + 1).trimmed().toInt()
                              : 0;
    const EncodedFrame f = encodeRequest(r);
    if (protocol == FrameProtocol::Modbus && f.length > 0)
        Link.ModbusSlaveAddr = r.slaveAddress;
    return f;
}

EncodedFrame encodeLinkNumberRequest(const QString &comNo, const QString &data, const QString &command,
                                     FrameProtocol protocol)
{
    FrameRequest r = linkNumberRequest(comNo, data, command, protocol);
    if (protocol == FrameProtocol::Modbus) {
        // MODBUS always sends its slave byte and drops the one-shot flag.
        RSset.NoStartChar = 0;
        const EncodedFrame f = encodeRequest(r);
        if (f.length > 0)
            Link.ModbusSlaveAddr = r.slaveAddress;
        return f;
    }
    // The flag is applied here and not in linkNumberRequest(), which leaves leadByte at true and
    // the link state as it was.
    r.leadByte = !RSset.NoStartChar;
    const EncodedFrame f = encodeRequest(r);
    // The one-shot flag is used up only by a frame that was really built; after a refusal it still
    // holds for the next request.
    if (f.length > 0)
        RSset.NoStartChar = 0;
    return f;
}

int BuildMakerFrame(int row, const QString &data, quint8 *request, const QString &command)
{
    return copyOut(encodeLinkRowRequest(row, data, command, FrameProtocol::Maker), request);
}

int BuildModbusFrame(int row, const QString &data, quint8 *request, const QString &command)
{
    return copyOut(encodeLinkRowRequest(row, data, command, FrameProtocol::Modbus), request);
}

int BuildMakerFrameByNo(const QString &comNo, const QString &data, quint8 *request, const QString &command)
{
    return copyOut(encodeLinkNumberRequest(comNo, data, command, FrameProtocol::Maker), request);
}

// Goes straight to encodeRequest(), so it neither reads nor consumes RSset.NoStartChar.
int BuildMakerFrameByNoWith(const QString &comNo, const QString &data, quint8 *request, const QString &command,
                            int station, bool startChar)
{
    FrameRequest r = frameRequest(FrameProtocol::Maker, comNo, data, command);
    r.station = station;
    r.leadByte = startChar;
    return copyOut(encodeRequest(r), request);
}

int BuildModbusFrameByNo(const QString &comNo, const QString &data, quint8 *request, const QString &command)
{
    return copyOut(encodeLinkNumberRequest(comNo, data, command, FrameProtocol::Modbus), request);
}

int MakerAnswerLength(int row, const QString &command)
{
    // Empty data and register 0 will do, since the length depends only on the command, the width,
    // the long read and the station mode. A 32-bit row with a station byte gives 11.
    return answerRuleFor(linkRowRequest(row, QString(), command, FrameProtocol::Maker), 0).length;
}

int MakerAnswerLengthByNo()
{
    // The empty command counts as a write, but without long read a maker answer is equally long
    // for reads and writes: 7 bytes, or 8 with a station byte.
    return answerRuleFor(linkNumberRequest(QString(), QString(), QString(), FrameProtocol::Maker), 0).length;
}

int ModbusAnswerLength(const QString &command, bool longRead)
{
    FrameRequest r = frameRequest(FrameProtocol::Modbus, QString(), QString(), command);
    r.longRead = longRead;
    return answerRuleFor(r, 0).length;
}

bool CheckMakerAnswer(const quint8 *answer, int length, quint16 reg, char command, bool is32Bit, bool checkSum)
{
    return CheckMakerAnswerWith(answer, length, reg, command, is32Bit, checkSum, hasStationByte());
}

bool CheckMakerAnswerWith(const quint8 *answer, int length, quint16 reg, char command, bool is32Bit, bool checkSum,
                          bool stationByte)
{
    // The sum is the last byte and covers all before it, so at least one byte must precede it.
    if (length < 2 || length > kFrameBufferSize)
        return false;
    if (checkSum && answer[length - 1] != SumChecksum(answer, length - 2))
        return false;
    const MakerAnswerLayout layout(stationByte, is32Bit);
    // The address is the last fixed field, so once it fits within `length`, the reads of "L" and
    // the letter before it do too.
    if (layout.address + 1 >= length || answer[0] != kMakerStart)
        return false;
    if (is32Bit && answer[layout.letter - 1] != kMakerLong)
        return false;
    if (!isMakerLetterOf(answer[layout.letter], command))
        return false;
    return answer[layout.address] == static_cast<quint8>(reg >> 8) &&
           answer[layout.address + 1] == static_cast<quint8>(reg);
}

bool isMakerLetterOf(quint8 letter, char command)
{
    const auto upper = static_cast<quint8>(command);
    // For 'W' both "W" and "w" pass; a command outside 'A' to 'Z' matches only itself.
    return letter == upper || (upper >= 'A' && upper <= 'Z' && letter == upper - 'A' + 'a');
}

bool CheckModbusAnswer(const quint8 *answer, int length, const quint8 *request, bool checkCrc)
{
    return modbusAnswerMismatch(answer, length, request, checkCrc) == ModbusMismatch::None;
}

ModbusMismatch modbusAnswerMismatch(const quint8 *answer, int length, const quint8 *request, bool checkCrc)
{
    // Four bytes are the least that hold slave, function and CRC.
    if (length < 4 || length > kFrameBufferSize)
        return ModbusMismatch::Length;
    if (checkCrc) {
        const quint16 crc = ModbusCrc16(answer, length - 2);
        if (answer[length - 2] != static_cast<quint8>(crc & 0xFF) || answer[length - 1] != static_cast<quint8>(crc >> 8))
            return ModbusMismatch::Check;
    }
    if (answer[0] != request[0])
        return ModbusMismatch::Slave;
    if (answer[1] != request[1])
        return ModbusMismatch::Function;
    if (request[1] == 3) {
        // A read answer names neither register nor count: its byte count is
        // all there is to hold against the request (two bytes a register).
        const int count = (request[4] << 8) | request[5];
        // One register needs byte count 2 and length 7, five registers 10 and 15. The length is
        // tested as well, so that the byte count and the bytes judged agree.
        if (answer[2] != 2 * count || length != 5 + 2 * count)
            return ModbusMismatch::ByteCount;
        return ModbusMismatch::None;
    }
    if (request[1] == 6) {
        if (length != 8 || answer[2] != request[2] || answer[3] != request[3])
            return ModbusMismatch::Register;
        if (answer[4] != request[4] || answer[5] != request[5])
            return ModbusMismatch::Value;
    }
    // For a function other than 3 and 6, matching slave and function code is all that is asked.
    return ModbusMismatch::None;
}

bool isModbusExceptionTo(const quint8 *answer, int got, const quint8 *request)
{
    // A refused read (function 3) comes back as 0x83, a refused write (6) as 0x86. The CRC covers
    // these three bytes and stands in the two after them.
    if (got < 5 || answer[0] != request[0] || answer[1] != (request[1] | 0x80))
        return false;
    const quint16 crc = ModbusCrc16(answer, 3);
    return answer[3] == static_cast<quint8>(crc & 0xFF) && answer[4] == static_cast<quint8>(crc >> 8);
}

namespace {
// Checks nothing itself, so the answer must already have passed its check. The number is not
// sign-extended: data FF FF gives 65535. The letter is changed in the caller's buffer.
quint32 parseMaker(quint8 *answer, bool is32Bit, bool stationByte)
{
    const MakerAnswerLayout layout(stationByte, is32Bit);
    quint8 &letter = answer[layout.letter];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<quint8>(letter - 'a' + 'A');
    return bigEndian(answer + layout.address + 2, is32Bit ? 4 : 2);
}
} // namespace

quint32 ParseMakerAnswer(quint8 *answer, int row, quint8 status, const QString &)
{
    if (status)
        return 0;
    // Width and station byte come from the row and the present settings, so both must still be as
    // they were for the request.
    return parseMaker(answer, isRow32Bit(row), hasStationByte());
}

quint32 ParseMakerAnswerByNo(quint8 *answer, quint8 status, const QString &)
{
    return ParseMakerAnswerByNoWith(answer, status, hasStationByte());
}

quint32 ParseMakerAnswerByNoWith(quint8 *answer, quint8 status, bool stationByte)
{
    if (status)
        return 0;
    return parseMaker(answer, false, stationByte);
}

quint32 answerValue(quint8 *answer, const AnswerRule &rule, quint8 &status)
{
    if (rule.modbus)
        return ParseModbusAnswer(answer, QString(), status);
    if (status)
        return 0;
    // Takes the layout from the rule and not from the settings, so a change of station mode since
    // the request does no harm.
    return parseMaker(answer, rule.is32Bit, rule.stationByte);
}

quint32 ParseModbusAnswer(const quint8 *answer, const QString &, quint8 &status)
{
    if (status)
        return 0;
    switch (answer[1]) {
    case 3:
        // Only the first register is returned; after a long read the other four remain in the
        // answer buffer from byte 5 on.
        return bigEndian(answer + 3, 2);
    case 6:
        return bigEndian(answer + 4, 2);
    default:
        status = 1;
        return 0;
    }
}

} // namespace qvl
