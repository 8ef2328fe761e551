#pragma once
// The bytes of the serial link: request frames of the maker's protocol and of
// MODBUS-RTU, the expected answer lengths, the sum check and the CRC, and the
// value read out of an answer.
//
// Two families of builders: the row family addresses a parameter of the
// loaded type by its index in ParaDat (16 or 32 bits, long reads), the number
// family addresses a communication number alone and is always 16-bit. Both
// read the station mode from the link settings (RSset) at every request.
//
// A builder returns the request length, or 0 when the request is refused
// (nothing may be sent; the transaction fails): an unknown row, a number
// shorter than four characters, a MODBUS write that the drive would store
// wrongly.

#include <QString>
#include <QtGlobal>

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
int currentStationNumber(); // the integer of IdNmb, low byte sent

// True for the two numbers that are read as ten data bytes.
bool isLongReadComNo(const QString &comNo);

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
// and that the answer is about the request (address bytes of a maker answer;
// slave address, and the register of a write echo, of a MODBUS answer).
// `reg` is the request's register, `is32Bit` whether the answer carries "L".
bool CheckMakerAnswer(const quint8 *answer, int length, quint16 reg, bool is32Bit, bool checkSum);
// The same for an answer that carries a station byte or not, whatever the
// link settings say.
bool CheckMakerAnswerWith(const quint8 *answer, int length, quint16 reg, bool is32Bit, bool checkSum,
                          bool stationByte);
bool CheckModbusAnswer(const quint8 *answer, int length, const quint8 *request, bool checkCrc);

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
// The communication number of parameter `row`; empty when there is no such row.
QString rowComNo(int row);

} // namespace qvl
