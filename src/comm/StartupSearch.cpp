/*
 * Finds the serial port and line settings under which a drive answers, and keeps them in the
 * program ini. SearchDriveAtStartup loads the starting indexes into StartupLink, lets
 * ListCommPorts collect the names that open, lets DetectDrive try settings until a probe is
 * answered, then reopens that port and hands over to the caller's identify. The stages pass
 * results through StartupLink's fields, so their order matters: the detection needs the listing's
 * ComboPort and PortCount, the last open needs FoundPort and the line indexes. Requests share the
 * one-shot NoStartChar, which exchangeOptions reads and spendOneShot clears afterwards.
 */
#include "comm/StartupSearch.h"

#include <cstring>

#include "state/AppState.h"
#include "comm/CommState.h"
#include "comm/DriveAnswers.h"
#include "comm/Exchange.h"
#include "comm/Frames.h"
#include "comm/Link.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "model/IdentityMatch.h"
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
    // Valid indexes run from 0 to count - 1: with count 3, a Parity of 2 passes, while 3 or -1 is
    // logged and replaced by the default.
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
    // The nesting fixes the order in which settings are tried: protocol changes fastest, then
    // speed, then parity. Row 0 is speed 3, parity 1, protocol 0; row 1 differs by protocol 1; row
    // 10 begins parity 2 and row 20 parity 0. Three parities, five speeds and two protocols make
    // the 30 rows.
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

DetectionRow detectionRow(const QStringList &speeds, const QStringList &parities, const QStringList &protocols,
                          int row)
{
    // A row outside a list yields an empty string there, which toInt turns into 0, so a bad row
    // reads as index 0 instead of failing.
    return {speeds.value(row).toInt(), parities.value(row).toInt(), protocols.value(row).toInt()};
}

bool tryDetectionRow(const DetectionRow &row, const std::function<int(int speed, int parity)> &open,
                     const std::function<bool(int protocol, bool oneShot)> &probe)
{
    // A port that does not open ends the row before any probe, as there is no line to send on.
    if (open(row.speed, row.parity) != 0)
        return false;
    if (probe(row.protocol, false))
        return true;
    // The result is dropped on purpose: even if this second probe is answered, the row counts as
    // failed and the search moves on.
    probe(row.protocol, true);
    return false;
}

StartupLink::StartupLink()
{
    for (int i = 1; i <= 15; ++i)
        ComboAllPort.append(QStringLiteral("COM%1").arg(i));
    // These are copies of the table, which tryRow reads by row number; the three lists must stay
    // equally long.
    const DetectionTable t = detectionTable();
    ComboSpeed = t.ComboSpeed;
    ComboParity = t.ComboParity;
    ComboProtocol = t.ComboProtocol;
}

bool StartupLink::stepCancelled(int percent)
{
    // The limit is needed because DetectDrive's formula runs past the end: with one port, row 29
    // gives 29 * 60 / 18 + 20 = 116.
    if (Progress)
        Progress->setPosition(qMin(percent, 100));
    // Events run before the flag is read, so a press of Cancel still waiting in the queue counts
    // for this very step. They run without a progress window too, in which case the answer is
    // false.
    programClock().processEvents();
    return cancelled();
}

void StartupLink::ListCommPorts()
{
    ComboPort.clear();
    ComboPortIndex = -1;
    PortCount = 0;
    // The link's own port has to be let go first: serial devices are opened exclusively, so a port
    // still held here would fail its trial open and be missing from the list.
    CloseCommPort();

    const int names = static_cast<int>(ComboAllPort.size());
    // The devices are matched to the names by position; an empty entry means there is nothing to
    // open for that name.
    const QStringList devices = PortDevices(ComboAllPort);
    for (int i = 0; i < names; ++i) {
        // The listing takes the first tenth of the bar: with 15 names the positions go from 0 to
        // 14 * 10 / 15 = 9. A cancel leaves the list partly filled, ComboPortIndex at -1 and no
        // box shown.
        if (stepCancelled(i * 10 / names))
            return;
        const QString device = devices.value(i);
        if (device.isEmpty())
            continue;
        const std::shared_ptr<SerialPort> port = openPortDevice(device, nullptr);
        if (!port)
            continue;
        // The trial open only proves that the port can be used. It is closed at once so that the
        // detection can open it again with line settings.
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

bool StartupLink::probe(int protocol, bool oneShot)
{
    // The flag must be set before exchangeOptions is called, which turns it into a request without
    // its lead byte.
    if (oneShot)
        NoStartChar = 1;
    // Most line settings tried get no answer: that is no failure to log.
    ExchangeOptions options = exchangeOptions(protocol);
    options.logFailure = false;
    // The one-shot probe only brings a drive back in step: its answer is
    // not looked at.
    options.answerUsed = !oneShot;
    return spendOneShot(readDriveNumber(QStringLiteral("0000"), options).failure);
}

bool StartupLink::tryRow(int portIndex, int row)
{
    const DetectionRow r = detectionRow(ComboSpeed, ComboParity, ComboProtocol, row);
    const bool answered = tryDetectionRow(
        r, [&](int speed, int parity) { return OpenCommPortAt(portIndex, speed, parity); },
        [&](int protocol, bool oneShot) { return probe(protocol, oneShot); });
    // The fields are written on success alone. Failed rows thus leave the starting indexes
    // untouched, and a caller can tell a found drive by the values of the answering row.
    if (answered) {
        FoundPort = portIndex;
        Baudrate = r.speed;
        Parity = r.parity;
        Protocol = r.protocol;
    }
    return answered;
}

void StartupLink::DetectDrive()
{
    const int rows = static_cast<int>(ComboSpeed.size());

    // 1. The saved port: first with the saved settings, then its table.
    const QString saved = IniFile(App.ProgramIniPath).readString(kComms, QStringLiteral("Commport"));
    // Stays -1 when no port is saved or the saved one is not among the listed ports; the first
    // stage is then skipped.
    int savedIndex = -1;
    for (int i = 0; i < ComboPort.size() && !saved.isEmpty(); ++i)
        if (ComboPort[i].compare(saved, Qt::CaseInsensitive) == 0) {
            savedIndex = i;
            break;
        }
    if (savedIndex >= 0) {
        // The saved settings get their own try because the table may not hold them: a saved speed
        // index below 3 is in no row.
        if (OpenCommPortAt(savedIndex, Baudrate, Parity) == 0) {
            // Only FoundPort needs setting here, since the three line indexes already hold the
            // settings that were answered.
            if (probe(Protocol, false)) {
                FoundPort = savedIndex;
                return;
            }
            probe(Protocol, true);
        }
        for (int j = 0; j < rows; ++j) {
            // With 30 rows this stage moves the bar from 10 to 29 * 10 / 30 + 10 = 19, and the
            // next stage starts at 20.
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
            // With two ports, the first row of the second gives 18 * 60 / 36 + 20 = 50. PortCount
            // cannot be 0 here, as the loop would not have been entered.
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

// The options are a snapshot: leadByte is taken from NoStartChar now, so spending the flag
// afterwards does not alter a request already prepared.
ExchangeOptions StartupLink::exchangeOptions(int modbus) const
{
    ExchangeOptions options;
    options.protocol = modbus != 0 ? FrameProtocol::Modbus : FrameProtocol::Maker;
    options.addressing = ExchangeOptions::Addressing::Given;
    options.station = -1;
    options.slaveAddress = kStartupSlave;
    options.leadByte = !NoStartChar;
    options.timeoutMs = Delay;
    options.lamp = false;
    return options;
}

bool StartupLink::spendOneShot(ExchangeFailure failure)
{
    // A refused request was not sent, so the flag stays set for the next one. Any other outcome, a
    // failed exchange included, clears it.
    if (failure != ExchangeFailure::Refused)
        NoStartChar = 0;
    return failure == ExchangeFailure::None;
}

int StartupLink::buildFrameByNo(const QString &comNo, const QString &data, quint8 *request, const QString &command,
                                int modbus)
{
    const EncodedFrame frame = encodeNumberRequest(comNo, data, command, exchangeOptions(modbus));
    // The whole buffer is copied whatever the frame's length, even when the request was refused,
    // so the caller's array must hold kFrameBufferSize bytes.
    std::memcpy(request, frame.bytes.data(), kFrameBufferSize);
    // Building alone counts as use of the one-shot flag: a length above 0 clears it although
    // nothing has been sent here.
    spendOneShot(frame.length > 0 ? ExchangeFailure::None : ExchangeFailure::Refused);
    return frame.length;
}

int StartupLink::BuildMakerFrameByNo(const QString &comNo, const QString &data, quint8 *request,
                                     const QString &command)
{
    return buildFrameByNo(comNo, data, request, command, 0);
}

int StartupLink::BuildModbusFrameByNo(const QString &comNo, const QString &data, quint8 *request,
                                      const QString &command)
{
    return buildFrameByNo(comNo, data, request, command, 1);
}

quint32 StartupLink::ParseMakerAnswerByNo(quint8 *answer, quint8 status, const QString &)
{
    return ParseMakerAnswerByNoWith(answer, status, false);
}

quint32 StartupLink::TransactCommNo(const QString &comNo, const QString &data, quint8 &status, int modbus,
                                    const QString &command)
{
    status = 0;
    const ExchangeResult result = exchangeNumber(comNo, data, command, exchangeOptions(modbus));
    spendOneShot(result.failure);
    status = result.status;
    return result.value;
}

bool StartupLink::readNumber(const QString &comNo, qint16 *value, QString *why)
{
    // The value is stored even when the read failed, so callers must go by the return value and
    // not by *value.
    const NumberRead read = readDriveNumber(comNo, exchangeOptions(Protocol));
    spendOneShot(read.failure);
    *value = read.value;
    if (!read.ok && why)
        *why = ExchangeFailureText(read.failure);
    return read.ok;
}

bool StartupLink::readNumberSettled(const QString &comNo, qint16 *value, QString *why)
{
    // Holds the reason of the latest try. The second failure overwrites the first, and *why is
    // left alone when either try succeeds.
    QString how;
    if (readNumber(comNo, value, &how))
        return true;
    // The pause runs on the port's clock, as the exchange's own waits do.
    if (Link.CommPortOpen && Link.CommHandle)
        Link.CommHandle->clock().sleep(kSettleMs);
    if (readNumber(comNo, value, &how))
        return true;
    FailedReads.append(comNo + QStringLiteral(": ") + how);
    if (why)
        *why = how;
    return false;
}

SearchOutcome SearchDriveAtStartup(StartupLink &link, SearchProgress &progress, const StartupIdentify &identify,
                                   int *typeIdx, int *capaIdx, int *cpuIdx)
{
    // 1. Where the search starts.
    {
        const IniFile ini(App.ProgramIniPath);
        // These indexes are both the settings tried first and the fields in which the result comes
        // back. The key Prtocol must be spelt the same here and where it is written below.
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
        // Runs on every way out, the aborted one included, so the link does not keep a pointer to
        // a progress window that belongs to the caller.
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
        // A search that found nothing leaves 99 in all three fields, which fails each of these
        // limits.
        const bool answered = link.Baudrate < 8 && link.Parity < 3 && link.Protocol < 2;
        // Cancel has to be asked about again: a cancelled detection returns without setting the
        // 99s, so the starting indexes would otherwise pass for an answer.
        if (!progress.cancelled() && answered && link.OpenCommPortAt(link.FoundPort, link.Baudrate, link.Parity) == 0) {
            linked = true;
            // 7. Who the drive is.
            link.FailedReads.clear();
            found = identify(typeIdx, capaIdx, cpuIdx);
            // An abort leaves before the settings are written, so the ini keeps its old ones, and
            // the three indexes stay as identify left them.
            if (found == -1) {
                App.StartupAbort = true;
                progress.close();
                return SearchOutcome::Aborted;
            }
            // 8. The link settings found.
            IniFile ini(App.ProgramIniPath);
            // The settings are kept even when identify returned 0: the drive did answer, so the
            // next search can start from them.
            const QString port = link.ComboPort.value(link.FoundPort);
            ini.deferWrites();
            ini.writeString(kComms, QStringLiteral("Commport"), port);
            ini.writeInteger(kComms, QStringLiteral("Prtocol"), link.Protocol);
            ini.writeInteger(kComms, QStringLiteral("Baudrate"), link.Baudrate);
            ini.writeInteger(kComms, QStringLiteral("Parity"), link.Parity);
            // A failed write is logged and does not change the outcome, because the link itself
            // works.
            if (!ini.commit())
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
    if (linked && !link.FailedReads.isEmpty())
        // An answer failed: the drive was not told apart, which does not
        // make it a drive of no known type.
        IdentificationLinkFailureBox(link.FailedReads, link.BoxPlacement);
    else
        showMessage(linked ? notIdentified : notAnswering, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok,
                    link.BoxPlacement);
    return linked ? SearchOutcome::NotIdentified : SearchOutcome::Failed;
}

} // namespace qvl
