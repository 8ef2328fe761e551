#pragma once
// The serial port and the transaction: opening the configured port, listing
// the ports that can be opened, closing, and the one request/answer exchange
// with the drive by table row (TransactParameter) or by communication number
// (TransactCommNo). No step is retried and nothing is shown to the user for a
// failed exchange: the status (CommError) tells the caller.

#include <QString>

#include "comm/SerialPort.h"

namespace qvl {

// The device a port name stands for (port directory); empty for none.
QString CommPortName(const QString &portName);

// Opens the port chosen in the settings (RSset.ComboBox1) with the chosen
// line settings. 0 when open and set up, 1 on any failure (message 2 by the
// rules of PortChk and PortErrorShown). A failure leaves no port open.
int OpenCommPort();
// Opens the port at that index of RSset.PC_ComboPort_COM with that baud rate
// and parity index, 8 data bits and one stop bit; no message, lamp untouched.
int OpenCommPortAt(int portIndex, int speedIndex, int parityIndex);
// The same for a port given by its name ("COM3"). Indexes outside their
// tables make the open fail.
int OpenCommPortNamed(const QString &portName, int speedIndex, int parityIndex);
// Tries every name of RSset.ComboAllPort_COM and lists the ones that open.
void ListCommPorts();
// Closes the link's port when it is open.
void CloseCommPort();

// One exchange about parameter index `row`: command "R" reads, "W" and "P"
// write the decimal `data`. Clears `status` and sets it to 1 on any failure;
// returns the value (unsigned, 16 or 32 bits by the row's "Byte"), 0 after a
// failure.
quint32 TransactParameter(int row, const QString &data, quint8 &status, const QString &command);
// The same addressed by a communication number, always 16-bit, in MODBUS-RTU
// when `modbus` is non-zero.
quint32 TransactCommNo(const QString &comNo, const QString &data, quint8 &status, int modbus,
                       const QString &command);

// What the answer to a request must look like.
struct AnswerRule {
    int length = 0;        // expected length
    bool modbus = false;
    bool checkSum = true;  // the sum or the CRC
    bool is32Bit = false;  // maker: the answer carries "L"
    bool stationByte = false; // maker: the answer carries a station byte
    quint16 reg = 0;       // maker: the register the answer must name
};

// The exchange on the open port (CommHandle): purge, RTS up, send, wait at
// most `timeoutMs` for the output queue, wait at most `timeoutMs` for the
// answer, check it, the MODBUS frame gap, RTS down. Sets `status` on any
// failure and never clears it.
void ExchangeFrame(const quint8 *request, int requestLength, quint8 *answer, const AnswerRule &rule,
                   int timeoutMs, quint8 &status);

// How devices are opened; the termios port unless a test installed another.
// An empty function restores the termios port.
void setPortOpener(PortOpener opener);
std::shared_ptr<SerialPort> openPortDevice(const QString &device, QString *why);

} // namespace qvl
