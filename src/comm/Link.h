#pragma once
// The serial port and the transaction: opening the configured port, listing
// the ports that can be opened, closing, and the request/answer exchange with
// the drive over the link settings by table row (TransactParameter) or by
// communication number (TransactCommNo). Both are the one exchange of
// comm/Exchange.h, which also tells why an exchange failed. No step is
// retried and nothing is shown to the user for a failed exchange: the status
// (CommError) tells the caller, the reason goes to the log.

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
// A drive operation runs over the link: a monitoring run, a whole-table or
// selected transfer, a comparison, the Key Pad, the link settings' search
// for the drive.
bool DriveOperationRunning();
// The close of every window that uses the link comes here: the port is
// closed, unless a drive operation runs over it. The operation then keeps
// the port and closes it itself when it ends, so that closing a window never
// cuts a running operation off the drive.
void ReleaseCommPort();
// The open port as the log names it: "COM3 (/dev/ttyUSB0)" when it was
// opened by its name, else its device; empty when no port is open.
QString openPortLabel();

// One exchange about parameter index `row`: command "R" reads, "W" and "P"
// write the decimal `data`. Clears `status` and sets it to 1 on any failure;
// returns the value (unsigned, 16 or 32 bits by the row's "Byte"), 0 after a
// failure.
quint32 TransactParameter(int row, const QString &data, quint8 &status, const QString &command);
// The same addressed by a communication number, always 16-bit, in MODBUS-RTU
// when `modbus` is non-zero.
quint32 TransactCommNo(const QString &comNo, const QString &data, quint8 &status, int modbus,
                       const QString &command);

// How devices are opened; the termios port unless a test installed another.
// An empty function restores the termios port.
void setPortOpener(PortOpener opener);
std::shared_ptr<SerialPort> openPortDevice(const QString &device, QString *why);

} // namespace qvl
