#include "comm/StartupSearch.h"

#include <cstring>

#include "state/AppState.h"
#include "comm/CommState.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Log.h"

namespace qvl {

namespace {

const QString kComms = QStringLiteral("Comms");

// The slave address of every start-up MODBUS request.
constexpr quint8 kStartupSlave = 251;

// The line indexes of the search's start: [Comms] values outside their
// tables take the search's defaults, so that a hand-edited ini can neither
// reach the port nor make an answering drive count as not found.
int indexIn(const IniFile &ini, const QString &key, int def, int count)
{
    const int v = ini.readInteger(kComms, key, def);
    if (v >= 0 && v < count)
        return v;
    logWarning(
        QStringLiteral("[Comms] %1=%2 is no valid setting; the search starts from %3.").arg(key).arg(v).arg(def));
    return def;
}

} // namespace

DetectionTable detectionTable()
{
    DetectionTable t;
    for (int parity : {1, 2, 0}) {
        for (int speed = 3; speed <= 7; ++speed) {
            for (int protocol = 0; protocol <= 1; ++protocol) {
                t.ComboSpeed.append(QString::number(speed));
                t.ComboParity.append(QString::number(parity));
                t.ComboProtocol.append(QString::number(protocol));
            }
        }
    }
    return t;
}

StartupLink::StartupLink()
{
    for (int i = 1; i <= 15; ++i)
        ComboAllPort.append(QStringLiteral("COM%1").arg(i));
    const DetectionTable t = detectionTable();
    ComboSpeed = t.ComboSpeed;
    ComboParity = t.ComboParity;
    ComboProtocol = t.ComboProtocol;
}

bool StartupLink::stepCancelled(int percent)
{
    if (Progress)
        Progress->setPosition(qMin(percent, 100));
    programClock().processEvents();
    return cancelled();
}

void StartupLink::ListCommPorts()
{
    ComboPort.clear();
    ComboPortIndex = -1;
    PortCount = 0;
    CloseCommPort();

    const int names = static_cast<int>(ComboAllPort.size());
    const QStringList devices = PortDevices(ComboAllPort);
    for (int i = 0; i < names; ++i) {
        if (stepCancelled(i * 10 / names))
            return;
        const QString device = devices.value(i);
        if (device.isEmpty())
            continue;
        const std::shared_ptr<SerialPort> port = openPortDevice(device, nullptr);
        if (!port)
            continue;
        port->close();
        ComboPort.append(ComboAllPort[i]);
        ++PortCount;
    }

    if (PortCount > 0)
        ComboPortIndex = 0;
    else
        showMessage(NoPortText, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, BoxPlacement);
}

int StartupLink::OpenCommPortAt(int portIndex, int speedIndex, int parityIndex)
{
    return OpenCommPortNamed(ComboPort.value(portIndex), speedIndex, parityIndex);
}

bool StartupLink::probe(int protocol)
{
    TransactCommNo(QStringLiteral("0000"), QString(), Link.CommError, protocol != 0 ? 1 : 0, QStringLiteral("R"));
    return Link.CommError == 0;
}

bool StartupLink::tryRow(int portIndex, int row)
{
    const int speed = ComboSpeed.value(row).toInt();
    const int parity = ComboParity.value(row).toInt();
    const int protocol = ComboProtocol.value(row).toInt();
    if (OpenCommPortAt(portIndex, speed, parity) != 0)
        return false;
    if (probe(protocol)) {
        FoundPort = portIndex;
        Baudrate = speed;
        Parity = parity;
        Protocol = protocol;
        return true;
    }
    // One more request without its start (or slave) byte; a drive that took
    // the failed one for the start of a frame is brought back in step.
    NoStartChar = 1;
    probe(protocol);
    return false;
}

void StartupLink::DetectDrive()
{
    const int rows = static_cast<int>(ComboSpeed.size());

    // 1. The saved port: first with the saved settings, then its table.
    const QString saved = IniFile(App.ProgramIniPath).readString(kComms, QStringLiteral("Commport"));
    int savedIndex = -1;
    for (int i = 0; i < ComboPort.size() && !saved.isEmpty(); ++i)
        if (ComboPort[i].compare(saved, Qt::CaseInsensitive) == 0) {
            savedIndex = i;
            break;
        }
    if (savedIndex >= 0) {
        if (OpenCommPortAt(savedIndex, Baudrate, Parity) == 0) {
            if (probe(Protocol)) {
                FoundPort = savedIndex;
                return;
            }
            NoStartChar = 1;
            probe(Protocol);
        }
        for (int j = 0; j < rows; ++j) {
            if (stepCancelled(j * 10 / 30 + 10))
                return;
            if (tryRow(savedIndex, j))
                return;
        }
    }

    // 2. Every listed port, the saved one again included. The bar counts 18
    // rows a port, so it is full before the last rows.
    for (int i = 0; i < PortCount; ++i) {
        for (int j = 0; j < rows; ++j) {
            if (stepCancelled((i * 18 + j) * 60 / (PortCount * 18) + 20))
                return;
            if (tryRow(i, j))
                return;
        }
    }

    // 3. Nothing answered.
    Baudrate = 99;
    Parity = 99;
    Protocol = 99;
}

int StartupLink::BuildMakerFrameByNo(const QString &comNo, const QString &data, quint8 *request,
                                     const QString &command)
{
    const int length = BuildMakerFrameByNoWith(comNo, data, request, command, -1, !NoStartChar);
    if (length > 0)
        NoStartChar = 0;
    return length;
}

int StartupLink::BuildModbusFrameByNo(const QString &comNo, const QString &data, quint8 *request,
                                      const QString &command)
{
    std::memset(request, 0, kFrameBufferSize);
    quint16 reg = 0;
    const char cmd = command.isEmpty() ? '\0' : static_cast<char>(command.at(0).toLatin1());
    if (!ComNoToRegister(comNo, &reg) || cmd == '\0')
        return 0;
    const quint16 word = cmd == 'R' ? 1 : static_cast<quint16>(DataTextToInt32(data));

    const bool withSlave = !NoStartChar;
    NoStartChar = 0;
    int n = 0;
    if (withSlave)
        request[n++] = kStartupSlave;
    request[n++] = cmd == 'R' ? 3 : 6;
    request[n++] = static_cast<quint8>(reg >> 8);
    request[n++] = static_cast<quint8>(reg);
    request[n++] = static_cast<quint8>(word >> 8);
    request[n++] = static_cast<quint8>(word);
    // Without the slave byte the check still covers six bytes: the five of
    // the request and the zero byte after them.
    const quint16 crc = ModbusCrc16(request, 6);
    request[n++] = static_cast<quint8>(crc & 0xFF);
    request[n++] = static_cast<quint8>(crc >> 8);
    return n;
}

quint32 StartupLink::ParseMakerAnswerByNo(quint8 *answer, quint8 status, const QString &)
{
    return ParseMakerAnswerByNoWith(answer, status, false);
}

quint32 StartupLink::TransactCommNo(const QString &comNo, const QString &data, quint8 &status, int modbus,
                                    const QString &command)
{
    status = 0;
    quint8 request[kFrameBufferSize];
    quint8 answer[kFrameBufferSize];
    std::memset(answer, 0, sizeof answer);

    AnswerRule rule;
    rule.modbus = modbus != 0;
    const int length = rule.modbus ? BuildModbusFrameByNo(comNo, data, request, command)
                                   : BuildMakerFrameByNo(comNo, data, request, command);
    rule.length = rule.modbus ? ModbusAnswerLength(command, false) : 7;
    rule.stationByte = false;
    ComNoToRegister(comNo, &rule.reg);

    ExchangeFrame(request, length, answer, rule, Delay, status);

    return rule.modbus ? ParseModbusAnswer(answer, command, status) : ParseMakerAnswerByNo(answer, status, command);
}

bool StartupLink::readNumber(const QString &comNo, qint16 *value)
{
    const quint32 v = TransactCommNo(comNo, QString(), Link.CommError, Protocol != 0 ? 1 : 0, QStringLiteral("R"));
    *value = static_cast<qint16>(v & 0xFFFF);
    return Link.CommError == 0;
}

SearchOutcome SearchDriveAtStartup(StartupLink &link, SearchProgress &progress, const StartupIdentify &identify,
                                   int *typeIdx, int *capaIdx, int *cpuIdx)
{
    // 1. Where the search starts.
    {
        const IniFile ini(App.ProgramIniPath);
        link.Baudrate = indexIn(ini, QStringLiteral("Baudrate"), 3, kBaudRateCount);
        link.Parity = indexIn(ini, QStringLiteral("Parity"), 1, 3);
        link.Protocol = indexIn(ini, QStringLiteral("Prtocol"), 0, 2);
    }

    // 2./3. The progress window and the texts.
    const QString notAnswering = LangMessageByKey(3, QStringLiteral("Communication cannot be established.."));
    const QString notIdentified = LangMessageByKey(121, QStringLiteral("Not found corresponded Inverter Type."));
    progress.open(LangText(QStringLiteral("Progress"), QStringLiteral("Type"), QStringLiteral("Type Searching...")));
    link.Progress = &progress;
    struct Detach {
        StartupLink &l;
        ~Detach() { l.Progress = nullptr; }
    } detach{link};
    progress.setPosition(0);
    programClock().processEvents();

    // 4.-6. The port, the line settings, the open port.
    bool linked = false;
    int found = 0;
    link.ListCommPorts();
    if (!progress.cancelled() && link.PortCount > 0) {
        link.DetectDrive();
        const bool answered = link.Baudrate < 8 && link.Parity < 3 && link.Protocol < 2;
        if (!progress.cancelled() && answered && link.OpenCommPortAt(link.FoundPort, link.Baudrate, link.Parity) == 0) {
            linked = true;
            // 7. Who the drive is.
            found = identify(typeIdx, capaIdx, cpuIdx);
            if (found == -1) {
                App.StartupAbort = true;
                progress.close();
                return SearchOutcome::Aborted;
            }
            // 8. The link settings found.
            IniFile ini(App.ProgramIniPath);
            const QString port = link.ComboPort.value(link.FoundPort);
            const bool kept = ini.writeString(kComms, QStringLiteral("Commport"), port) &&
                              ini.writeInteger(kComms, QStringLiteral("Prtocol"), link.Protocol) &&
                              ini.writeInteger(kComms, QStringLiteral("Baudrate"), link.Baudrate) &&
                              ini.writeInteger(kComms, QStringLiteral("Parity"), link.Parity);
            if (!kept)
                logWarning(QStringLiteral("The link settings found cannot be kept in %1: %2")
                               .arg(ini.fileName(), ini.lastError()));
        }
    }

    // 9. The search is over.
    progress.setPosition(100);
    progress.close();

    // 10./11.
    if (linked && found != 0)
        return SearchOutcome::Identified;
    *typeIdx = 0;
    *capaIdx = 0;
    *cpuIdx = 0;
    showMessage(linked ? notIdentified : notAnswering, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok,
                link.BoxPlacement);
    return linked ? SearchOutcome::NotIdentified : SearchOutcome::Failed;
}

} // namespace qvl
