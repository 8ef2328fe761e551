/*
 * Holds the one open serial port in the shared Link state and carries the opening, listing and
 * closing of ports around it. Both ways of opening close the current port first, turn the name
 * into a device, open it through openPortDevice and hand it to setUpPort, which stores it in Link
 * or closes it again. OpenCommPort takes its choices from RSset and reports failures by message,
 * lamp and log, while OpenCommPortNamed fails silently with 1. The two Transact functions pass a
 * request to the exchange and split its result into status and value.
 */
#include "comm/Link.h"

#include "platform/Clock.h"

#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/LinkLamp.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/ResetForTests.h"
#include "state/MonitorState.h"
#include "state/SharedActions.h"

namespace qvl {

namespace {

PortOpener &opener()
{
    static PortOpener f;
    return f;
}
const ResetForTests openerReset([] { opener() = PortOpener(); }, ResetPhase::Link);

// Message 2, "Usable serial port is not found.", centred in 640 x 480 as the
// settings dialog places its boxes.
void showNoPort()
{
    QString text = Msg(2);
    if (text.isEmpty()) // no language file read yet
        text = QStringLiteral("Usable serial port is not found.");
    showMessage(text, Msg(0), MsgIcon::Warning, MsgButtons::Ok, Placement::screen640());
}

// The port the link opened by its name, for the log; it counts only while
// it is the link's port.
struct NamedPort {
    // Weak, so that remembering the name does not keep a closed port alive.
    std::weak_ptr<SerialPort> port;
    QString name;
};
NamedPort &namedPort()
{
    static NamedPort n;
    return n;
}

} // namespace

void setPortOpener(PortOpener f)
{
    opener() = std::move(f);
}

std::shared_ptr<SerialPort> openPortDevice(const QString &device, QString *why)
{
    if (device.isEmpty()) {
        if (why)
            *why = QStringLiteral("no device");
        return nullptr;
    }
    // An empty function tests as false, which is how the termios port becomes the default.
    return opener() ? opener()(device, why) : TermiosPort::open(device, why);
}

QString CommPortName(const QString &portName)
{
    return PortDevice(portName);
}

QString openPortLabel()
{
    const std::shared_ptr<SerialPort> &port = Link.CommHandle;
    if (!port || !Link.CommPortOpen)
        return QString();
    const NamedPort &n = namedPort();
    // The name is used only if it was stored for this very port; a handle put into Link by another
    // way is shown by its device alone.
    if (!n.name.isEmpty() && n.port.lock() == port)
        return QStringLiteral("%1 (%2)").arg(n.name, port->device());
    return port->device();
}

void CloseCommPort()
{
    Link.CommPortOpen = 0;
    if (Link.CommHandle) {
        // Nobody listens to the line until it is opened again.
        Link.Awaited.closedAtUs = Link.CommHandle->clock().microseconds();
        // The clock belongs to the port, so the closing time has to be read before the handle is
        // let go.
        Link.CommHandle->close();
        Link.CommHandle.reset();
    }
}

bool DriveOperationRunning()
{
    return Monitor.MonitorRunning || SharedActions::instance().commandsHeld();
}

void ReleaseCommPort()
{
    if (!DriveOperationRunning())
        CloseCommPort();
}

namespace {

// Setting up a port just opened: queue sizes, line settings, read back. On
// failure the port is closed again and false returned.
bool setUpPort(const std::shared_ptr<SerialPort> &port, const LineSettings *line, const QString &name)
{
    // Link does not hold the port yet, so a failure here closes it directly; after the handle is
    // stored, CloseCommPort does it.
    if (!port->setQueueSizes(1024, 1024)) {
        port->close();
        return false;
    }
    Link.CommHandle = port;
    Link.CommPortOpen = 1;
    namedPort() = {port, name};
    LineSettings settings;
    if (!port->getLineSettings(&settings)) {
        CloseCommPort();
        return false;
    }
    Link.CommDcb = settings;
    // A null `line` means that the chosen indexes gave no line settings, and the open fails just
    // as if the port had refused them.
    if (!line || !port->setLineSettings(*line)) {
        // A port whose line settings are not the chosen ones must not stay open.
        CloseCommPort();
        return false;
    }
    // Read back so that CommDcb holds what the port reports, not what was asked for.
    port->getLineSettings(&Link.CommDcb);
    return true;
}

} // namespace

int OpenCommPort()
{
    CloseCommPort();

    const int index = RSset.ComboBox1.ItemIndex;
    // An index past the end of the list gives an empty name too, so it takes the same path as no
    // selection.
    const QString name = index >= 0 ? RSset.PC_ComboPort_COM.value(index) : QString();
    if (name.isEmpty()) {
        // PortChk lets the message and the lamp through once; further calls without a name return
        // 1 quietly until a call finds a name and sets it again.
        if (RSset.PortChk) {
            showNoPort();
            LinkLamp::instance().failed();
            RSset.PortChk = false;
        }
        return 1;
    }
    RSset.PortChk = true;

    const QString device = CommPortName(name);
    QString why;
    const std::shared_ptr<SerialPort> port = openPortDevice(device, &why);
    if (!port) {
        logInfo(QStringLiteral("Serial port %1 (%2) cannot be opened: %3")
                    .arg(name, device.isEmpty() ? QStringLiteral("no device") : device, why));
        // Once this flag is set, further failed opens reach only the log and the lamp. A failed
        // set-up below does not look at it and shows the message each time.
        if (!Link.PortErrorShown) {
            showNoPort();
            Link.PortErrorShown = 1;
        }
        LinkLamp::instance().failed();
        return 1;
    }

    LineSettings line;
    const bool known = lineSettingsAt(RSset.CommSpeed, RSset.CommSize, RSset.CommStop, RSset.CommParity, &line);
    if (!setUpPort(port, known ? &line : nullptr, name)) {
        logInfo(QStringLiteral("Serial port %1 (%2) cannot be set up.").arg(name, device));
        showNoPort();
        LinkLamp::instance().failed();
        return 1;
    }
    return 0;
}

int OpenCommPortAt(int portIndex, int speedIndex, int parityIndex)
{
    return OpenCommPortNamed(RSset.PC_ComboPort_COM.value(portIndex), speedIndex, parityIndex);
}

int OpenCommPortNamed(const QString &name, int speedIndex, int parityIndex)
{
    CloseCommPort();
    if (name.isEmpty())
        return 1;
    QString why;
    const std::shared_ptr<SerialPort> port = openPortDevice(CommPortName(name), &why);
    if (!port)
        return 1;
    LineSettings line;
    const bool known = lineSettingsAt(speedIndex, 1, 0, parityIndex, &line);
    return setUpPort(port, known ? &line : nullptr, name) ? 0 : 1;
}

void ListCommPorts()
{
    RSsetSettings &s = RSset;
    s.PC_ComboPort_COM.clear();
    s.PortCount = 0;
    // The choice is kept as text because indexes shift when the list changes: if COM1 and COM3
    // open but COM2 does not, COM3 moves from index 2 to 1.
    const QString remembered = s.ComboBox1.Text();
    // The link's own port is let go first, so that its device can take part in the trial below.
    CloseCommPort();

    const QStringList devices = PortDevices(s.ComboAllPort_COM);
    for (int i = 0; i < s.ComboAllPort_COM.size(); ++i) {
        if (devices.value(i).isEmpty())
            continue;
        const std::shared_ptr<SerialPort> port = openPortDevice(devices[i], nullptr);
        if (!port)
            continue;
        s.PC_ComboPort_COM.append(s.ComboAllPort_COM[i]);
        port->close();
        ++s.PortCount;
    }

    if (s.PortCount > 0) {
        s.ComboBox1.Enabled = true;
        s.ComboBox1.Items = s.PC_ComboPort_COM;
        s.ComboBox1.selectText(remembered);
        if (s.ComboBox1.ItemIndex < 0)
            s.ComboBox1.ItemIndex = 0;
    } else {
        // Items and ItemIndex keep their old values, but PC_ComboPort_COM is empty now, so
        // OpenCommPort finds no name.
        s.ComboBox1.Enabled = false;
    }
}

quint32 TransactParameter(int row, const QString &data, quint8 &status, const QString &command)
{
    status = 0;
    const ExchangeResult result = exchangeParameter(row, data, command);
    status = result.status;
    return result.value;
}

quint32 TransactCommNo(const QString &comNo, const QString &data, quint8 &status, int modbus,
                       const QString &command)
{
    status = 0;
    const ExchangeResult result =
        exchangeNumber(comNo, data, command, linkExchangeOptions(modbus != 0 ? FrameProtocol::Modbus : FrameProtocol::Maker));
    status = result.status;
    return result.value;
}

} // namespace qvl
