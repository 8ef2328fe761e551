#include "comm/Link.h"

#include <cstring>

#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/LinkLamp.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/ResetForTests.h"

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

bool answerIsGood(const quint8 *answer, const quint8 *request, const AnswerRule &rule)
{
    if (rule.modbus)
        return CheckModbusAnswer(answer, rule.length, request, rule.checkSum);
    return CheckMakerAnswerWith(answer, rule.length, rule.reg, rule.is32Bit, rule.checkSum, rule.stationByte);
}

} // namespace

void ExchangeFrame(const quint8 *request, int requestLength, quint8 *answer, const AnswerRule &rule, int timeoutMs,
                   quint8 &status)
{
    SerialPort *port = Link.CommPortOpen ? Link.CommHandle.get() : nullptr;
    if (!port || requestLength <= 0) {
        status = 1;
        return;
    }
    Clock &clock = port->clock();
    const quint32 timeout = static_cast<quint32>(qMax(0, timeoutMs));

    port->purge();
    if (!port->setRts(true))
        logWarningOnce(QStringLiteral("rts:") + port->device(),
                       QStringLiteral("RTS cannot be switched on %1; the link goes on without it.").arg(port->device()));

    quint32 t0 = clock.tickCount();
    if (!port->write(request, requestLength)) {
        status = 1;
    } else {
        for (;;) {
            const int queued = port->outputQueue();
            if (queued == 0)
                break;
            const quint32 elapsed = clock.tickCount() - t0;
            if (queued < 0 || elapsed > timeout) {
                status = 1; // the answer is awaited all the same
                break;
            }
            port->waitOutput(static_cast<int>(timeout - elapsed + 1));
        }

        t0 = clock.tickCount();
        for (;;) {
            const int waiting = port->inputQueue();
            if (waiting >= rule.length) {
                const int got = port->read(answer, qMin(waiting, kFrameBufferSize));
                // A noisy line may have sent more than the buffer holds.
                if (waiting > kFrameBufferSize || port->inputQueue() > 0)
                    port->purgeInput();
                if (got < rule.length || !answerIsGood(answer, request, rule))
                    status = 1;
                // The silence that ends a MODBUS frame, before the next one.
                if (rule.modbus)
                    port->pause(Link.ModbusFrameGap);
                break;
            }
            const quint32 elapsed = clock.tickCount() - t0;
            if (waiting < 0 || elapsed > timeout) {
                status = 1;
                break;
            }
            port->waitInput(static_cast<int>(timeout - elapsed + 1), waiting, rule.length);
        }
    }
    port->setRts(false);
}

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
    return opener() ? opener()(device, why) : TermiosPort::open(device, why);
}

QString CommPortName(const QString &portName)
{
    return PortDevice(portName);
}

void CloseCommPort()
{
    Link.CommPortOpen = 0;
    if (Link.CommHandle) {
        Link.CommHandle->close();
        Link.CommHandle.reset();
    }
}

namespace {

// Setting up a port just opened: queue sizes, line settings, read back. On
// failure the port is closed again and false returned.
bool setUpPort(const std::shared_ptr<SerialPort> &port, const LineSettings *line)
{
    if (!port->setQueueSizes(1024, 1024)) {
        port->close();
        return false;
    }
    Link.CommHandle = port;
    Link.CommPortOpen = 1;
    LineSettings settings;
    if (!port->getLineSettings(&settings)) {
        CloseCommPort();
        return false;
    }
    Link.CommDcb = settings;
    if (!line || !port->setLineSettings(*line)) {
        // A port whose line settings are not the chosen ones must not stay open.
        CloseCommPort();
        return false;
    }
    port->getLineSettings(&Link.CommDcb);
    return true;
}

} // namespace

int OpenCommPort()
{
    CloseCommPort();

    const int index = RSset.ComboBox1.ItemIndex;
    const QString name = index >= 0 ? RSset.PC_ComboPort_COM.value(index) : QString();
    if (name.isEmpty()) {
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
        if (!Link.PortErrorShown) {
            showNoPort();
            Link.PortErrorShown = 1;
        }
        LinkLamp::instance().failed();
        return 1;
    }

    LineSettings line;
    const bool known = lineSettingsAt(RSset.CommSpeed, RSset.CommSize, RSset.CommStop, RSset.CommParity, &line);
    if (!setUpPort(port, known ? &line : nullptr)) {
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
    return setUpPort(port, known ? &line : nullptr) ? 0 : 1;
}

void ListCommPorts()
{
    RSsetSettings &s = RSset;
    s.PC_ComboPort_COM.clear();
    s.PortCount = 0;
    const QString remembered = s.ComboBox1.Text();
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
        s.ComboBox1.Enabled = false;
    }
}

quint32 TransactParameter(int row, const QString &data, quint8 &status, const QString &command)
{
    LinkLamp::instance().transactionStarted();
    status = 0;

    quint8 request[kFrameBufferSize];
    quint8 answer[kFrameBufferSize];
    std::memset(answer, 0, sizeof answer);

    AnswerRule rule;
    rule.modbus = RSset.ProtocolGr1 == 1;
    const int length = rule.modbus ? BuildModbusFrame(row, data, request, command)
                                   : BuildMakerFrame(row, data, request, command);
    const bool longReadAnswer = RSset.LongRead && command.startsWith(u'R');
    rule.length = rule.modbus ? ModbusAnswerLength(command, RSset.LongRead) : MakerAnswerLength(row, command);
    rule.checkSum = !longReadAnswer;
    rule.is32Bit = !rule.modbus && isRow32Bit(row);
    rule.stationByte = currentMakerStation() >= 0;
    ComNoToRegister(rowComNo(row), &rule.reg);

    ExchangeFrame(request, length, answer, rule, Link.CommTimeout, status);

    const quint32 value = rule.modbus ? ParseModbusAnswer(answer, command, status)
                                      : ParseMakerAnswer(answer, row, status, command);
    if (status)
        LinkLamp::instance().failed();
    return value;
}

quint32 TransactCommNo(const QString &comNo, const QString &data, quint8 &status, int modbus,
                       const QString &command)
{
    LinkLamp::instance().transactionStarted();
    status = 0;

    quint8 request[kFrameBufferSize];
    quint8 answer[kFrameBufferSize];
    std::memset(answer, 0, sizeof answer);

    AnswerRule rule;
    rule.modbus = modbus != 0;
    const int length = rule.modbus ? BuildModbusFrameByNo(comNo, data, request, command)
                                   : BuildMakerFrameByNo(comNo, data, request, command);
    rule.length = rule.modbus ? ModbusAnswerLength(command, false) : MakerAnswerLengthByNo();
    rule.stationByte = currentMakerStation() >= 0;
    ComNoToRegister(comNo, &rule.reg);

    ExchangeFrame(request, length, answer, rule, Link.CommTimeout, status);

    const quint32 value = rule.modbus ? ParseModbusAnswer(answer, command, status)
                                      : ParseMakerAnswerByNo(answer, status, command);
    if (status)
        LinkLamp::instance().failed();
    return value;
}

} // namespace qvl
