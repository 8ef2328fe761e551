#pragma once
// The bytes of the serial link: request frames of the maker's protocol and of
// MODBUS-RTU, the expected answer lengths, the sum check and the CRC, and the
// value read out of an answer.
//
// At the core is one pure encoder: encodeRequest() takes a full description
// of a request (FrameRequest) and gives the request bytes with the rule its
// answer must meet (EncodedFrame). It reads no link state, so that every
// kind of request (the settings' link, the start-up search, later the
// transfers, the keypad and the monitoring) is framed by the same code.
//
// Around it, two families of builders fill the description from the link
// settings (RSset) at every request and keep their effects on the link state:
// the row family addresses a parameter of the loaded type by its index in
// ParaDat (16 or 32 bits, long reads), the number family addresses a
// communication number alone and is always 16-bit.
//
// A builder returns the request length, or 0 when the request is refused
// (nothing may be sent; the transaction fails): an unknown row, a number
// shorter than four characters, a MODBUS write that the drive would store
// wrongly, a MODBUS read of a 32-bit parameter (one register gives only its
// low half).

#include <QString>
#include <QtGlobal>
#include <array>

namespace qvl {

// Request and answer buffers hold 31 bytes each.
constexpr int kFrameBufferSize = 31;

// Low byte of the sum of bytes[0] .. bytes[last].
quint8 SumChecksum(const quint8 *bytes, int last);
// CRC-16/MODBUS of the first `count` bytes.
quint16 ModbusCrc16(const quint8 *bytes, int count);
// Two characters as one byte: low 8 bits of d0 * 16 + d1, where "0"-"9",
// "A"-"F" and "a"-"f" count as hex digits and any other character as -1.
quint8 HexPairToByte(QChar d0, QChar d1);
// A decimal text as a signed 32-bit number: leading white space skipped, an
// optional sign, digits up to the first other character; no digits gives 0;
// beyond the 32-bit range the nearest limit.
qint32 DataTextToInt32(const QString &text);
// The communication number "FC10" (or "r300") as its register: 0xFC10 (0xF300).
// False when the text is shorter than four characters.
bool ComNoToRegister(const QString &comNo, quint16 *reg);

// Station mode of the link settings.
enum class StationMode { None, Number, Broadcast };
StationMode currentStationMode();
// The station byte of the maker's protocol by the link settings: the
// station number, 0xFF for broadcast, -1 for none.
int currentMakerStation();
int currentStationNumber(); // the number of IdNmb as its check reads it (RSset.stationNumber)

// True for the two numbers that are read as ten data bytes.
bool isLongReadComNo(const QString &comNo);

// --- The pure encoder ---------------------------------------------------------

enum class FrameProtocol { Maker, Modbus };

// Everything a request is made of.
struct FrameRequest {
    FrameProtocol protocol = FrameProtocol::Maker;
    // The communication number ("FC10", "r300"); shorter than four
    // characters: refused.
    QString comNo;
    // 'R' reads, any other letter writes `data` ('W' to EEPROM, 'P' to RAM
    // only); '\0' is refused.
    char command = 'R';
    // Decimal text of the value written (DataTextToInt32).
    QString data;
    // A 32-bit parameter: the maker's request carries "L" and four data bytes
    // (its answer too); a MODBUS write of it must fit in 16 bits unsigned,
    // and a MODBUS read of it is refused.
    bool is32Bit = false;
    // A read answered with ten data bytes (isLongReadComNo): the maker's
    // answer is 15 bytes; MODBUS asks for five registers; neither answer's
    // sum or CRC is checked. A MODBUS write of it is refused.
    bool longRead = false;
    // The maker's protocol: the station byte after "/"; below 0 none.
    int station = -1;
    // MODBUS-RTU: the slave address (its low byte is sent).
    int slaveAddress = 251;
    // The first byte: "/" of the maker's protocol, the slave address of
    // MODBUS-RTU. Without it a MODBUS check is computed over the frame
    // followed by one zero byte (the start-up search's one-shot request).
    bool leadByte = true;
};

// What the answer to a request must look like.
struct AnswerRule {
    int length = 0;        // expected length
    bool modbus = false;
    bool checkSum = true;  // the sum or the CRC
    bool is32Bit = false;  // maker: the answer carries "L"
    bool stationByte = false; // maker: the answer carries a station byte
    quint16 reg = 0;       // maker: the register the answer must name
    char command = 'R';    // maker: the letter of the request, which its answer carries
    // A write: its answer echoes the value sent (the maker's data bytes, 16
    // or 32 bits; MODBUS-RTU: the register and value of the request).
    bool echoesValue = false;
    quint32 value = 0;
};

// A request ready to send with the rule of its answer.
struct EncodedFrame {
    std::array<quint8, kFrameBufferSize> bytes{};
    int length = 0; // 0: refused, nothing may be sent
    AnswerRule answer;
    QString comNo; // what the request is about (for the log)
};

// A description of a 16-bit request: the command's first letter, no station
// byte, slave 251, with its lead byte.
FrameRequest frameRequest(FrameProtocol protocol, const QString &comNo, const QString &data, const QString &command);

// The request bytes and the answer rule of a description; reads no state.
EncodedFrame encodeRequest(const FrameRequest &request);

// True when `answer` (of the rule's length) passes the rule's check against
// the request it answers: CheckMakerAnswerWith and, for a write, the value
// it echoes; or CheckModbusAnswer.
bool answerMeetsRule(const quint8 *answer, const EncodedFrame &frame);
// The value a maker answer carries (the data bytes after the address).
quint32 makerAnswerData(const quint8 *answer, const AnswerRule &rule);

// --- Answers on a line with more than one request ----------------------------
//
// A request whose answer did not come within its time-out may still be
// answered. What the line brings then is held against that request as well
// as against the next one; these tell the answers apart.

// An answer to `earlier` could pass for an answer to `later`: the same
// protocol, station or slave, command, number, 16 or 32 bits and, for a
// write, value; in MODBUS-RTU a read answer names no register, so any two
// reads of as many registers from one slave. Only the order on the line
// tells such answers apart.
bool answersAlike(const EncodedFrame &earlier, const EncodedFrame &later);
// The length of an answer to `frame` at the front of `count` bytes: a whole
// answer that meets its rule, or a refusal of it (a MODBUS exception to its
// function, the maker's NAK); 0 when the bytes do not begin so.
int answerAtFront(const quint8 *bytes, int count, const EncodedFrame &frame);
// `count` bytes (fewer than an answer to `frame` has) may be the beginning
// of one: every byte so far is what such an answer, or a MODBUS exception
// to it, has there.
bool mayBeginAnswerTo(const quint8 *bytes, int count, const EncodedFrame &frame);

// The value of an answer that met its rule, as the Parse functions below:
// 0 when status is set; a MODBUS function code other than 3 or 6 sets it.
quint32 answerValue(quint8 *answer, const AnswerRule &rule, quint8 &status);

// --- Requests of the link settings -------------------------------------------

// The descriptions the builders below encode, as the link settings stand:
// station byte, slave address, 16 or 32 bits and long read of the row. They
// change nothing.
FrameRequest linkRowRequest(int row, const QString &data, const QString &command, FrameProtocol protocol);
FrameRequest linkNumberRequest(const QString &comNo, const QString &data, const QString &command,
                               FrameProtocol protocol);
// Encoded, with the builders' effects on the link state: the row family
// sets RSset.LongRead (and the maker's RSset.DataBytes), the number family
// consumes RSset.NoStartChar (MODBUS clears it), and a MODBUS request that
// is not refused sets Link.ModbusSlaveAddr.
EncodedFrame encodeLinkRowRequest(int row, const QString &data, const QString &command, FrameProtocol protocol);
EncodedFrame encodeLinkNumberRequest(const QString &comNo, const QString &data, const QString &command,
                                     FrameProtocol protocol);

// --- Row family -------------------------------------------------------------

// Sets RSset.DataBytes and RSset.LongRead.
int BuildMakerFrame(int row, const QString &data, quint8 *request, const QString &command);
// Sets RSset.LongRead and Link.ModbusSlaveAddr.
int BuildModbusFrame(int row, const QString &data, quint8 *request, const QString &command);

// --- Number family ----------------------------------------------------------

// Consumes RSset.NoStartChar.
int BuildMakerFrameByNo(const QString &comNo, const QString &data, quint8 *request, const QString &command);
// The same with the station byte and the start character given: `station`
// below 0 sends none; without `startChar` the leading "/" is left out.
int BuildMakerFrameByNoWith(const QString &comNo, const QString &data, quint8 *request, const QString &command,
                            int station, bool startChar);
// Clears RSset.NoStartChar; sets Link.ModbusSlaveAddr.
int BuildModbusFrameByNo(const QString &comNo, const QString &data, quint8 *request, const QString &command);

// --- Answers ----------------------------------------------------------------

// Expected answer lengths of the request just built (the per-request state
// LongRead and DataBytes must be those of that request).
int MakerAnswerLength(int row, const QString &command);
int MakerAnswerLengthByNo();
int ModbusAnswerLength(const QString &command, bool longRead);

// The check of an answer of expected length `length`: the sum or the CRC,
// and that the answer is the one to the request. A maker answer starts with
// "/", carries "L" when `is32Bit`, the request's `command` letter ("R", "W"
// or "P"; the same letter in lower case counts as it) and its register
// `reg`; the station byte is stepped over. A MODBUS answer names the
// request's slave address and function code; a read answer carries two
// bytes for each register asked, a write echo the register and value sent.
bool CheckMakerAnswer(const quint8 *answer, int length, quint16 reg, char command, bool is32Bit, bool checkSum);
// The same for an answer that carries a station byte or not, whatever the
// link settings say.
bool CheckMakerAnswerWith(const quint8 *answer, int length, quint16 reg, char command, bool is32Bit, bool checkSum,
                          bool stationByte);
bool CheckModbusAnswer(const quint8 *answer, int length, const quint8 *request, bool checkCrc);
// What of a MODBUS answer does not fit the request it is held against, in
// the order checked: the length, the CRC, the slave, the function code, for
// a read (function 3) its byte count against the registers asked, for a
// write echo (function 6) its register, then its value. A read answer names
// no register, so a late answer to another read of as many registers passes
// every one of these: only the exchange's watch of the line tells it.
enum class ModbusMismatch { None, Length, Check, Slave, Function, ByteCount, Register, Value };
ModbusMismatch modbusAnswerMismatch(const quint8 *answer, int length, const quint8 *request, bool checkCrc);
// `got` bytes are the exception answer to `request`: its slave, its function
// code with the high bit set, the exception code, a right CRC.
bool isModbusExceptionTo(const quint8 *answer, int got, const quint8 *request);

// Where the fixed bytes of a maker answer stand: "/" at 0, then the station
// byte when there is one, "L" for 32 bits, the command letter, the two
// address bytes, the data.
constexpr quint8 kMakerStart = '/';
constexpr quint8 kMakerLong = 'L';
// The maker's refusal: one byte instead of the answer.
constexpr quint8 kMakerNak = 0x15;
struct MakerAnswerLayout {
    int letter;
    int address;
    constexpr MakerAnswerLayout(bool stationByte, bool is32Bit)
        : letter(1 + (stationByte ? 1 : 0) + (is32Bit ? 1 : 0)), address(letter + 1)
    {
    }
};
// The letter of an answer is the one `command` ("R", "W", "P") carries, in
// upper or lower case.
bool isMakerLetterOf(quint8 letter, char command);

// 0 when status is set; else the data as an unsigned big-endian number of 4
// bytes (row "Byte" 4) or 2 bytes. A lower-case command letter in the answer
// is turned into upper case.
quint32 ParseMakerAnswer(quint8 *answer, int row, quint8 status, const QString &command);
quint32 ParseMakerAnswerByNo(quint8 *answer, quint8 status, const QString &command);
// The same for an answer that carries a station byte or not.
quint32 ParseMakerAnswerByNoWith(quint8 *answer, quint8 status, bool stationByte);
// 0 when status is set; function code 3: bytes 3-4, 6: bytes 4-5; any other
// code sets status and gives 0.
quint32 ParseModbusAnswer(const quint8 *answer, const QString &command, quint8 &status);

// "Byte" of a parameter row is 4 (a 32-bit parameter).
bool isRow32Bit(int row);
// MODBUS-RTU has one 16-bit register per number: a read of a 32-bit
// parameter gives only its low half, and a write of one carries only 0 to
// 65535. False for such a request ("R", or a write of decimal `data`) about
// parameter `row` in `protocol`; true for every other.
bool RowRequestCarriedWhole(int row, const QString &data, const QString &command, FrameProtocol protocol);
// The communication number of parameter `row`; empty when there is no such row.
QString rowComNo(int row);

} // namespace qvl
