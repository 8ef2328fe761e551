/*
 * Turns one request frame into the bytes to send back and a log entry, for a '/'-led framing
 * closed by a byte sum and for MODBUS frames closed by a CRC. The caller sizes a frame with
 * frameLength, may ask takeHold how long to hold it, and then passes it whole to handle. There the
 * frame is checked, at most one fault is taken, values are read or stored, and the finished answer
 * is altered or split as the fault says. Reads pass queued values, settling values and hooks
 * before they reach the RAM image; writes pass hooks and write effects. takeHold must run before
 * handle for the same request, because it looks ahead to the request count that takeFault then
 * advances.
 */
#include "DriveEngine.h"

namespace drivesim {

namespace {

// The cast keeps bytes from 0x80 up positive where char is signed; otherwise 0xFC would enter the
// shifts and sums as -4.
quint8 at(const QByteArray &b, int i)
{
    return static_cast<quint8>(b.at(i));
}

// High byte first, and only the low 16 bits: 0x12345 goes out as 23 45.
void appendWord(QByteArray *b, quint32 v)
{
    b->append(static_cast<char>((v >> 8) & 0xFF));
    b->append(static_cast<char>(v & 0xFF));
}

void appendLong(QByteArray *b, quint32 v)
{
    appendWord(b, v >> 16);
    appendWord(b, v & 0xFFFF);
}

// For answers edited after they were built: the old sum is dropped first so that it does not count
// in the new one. The edit then shows as wrong content, not as a bad check.
void resum(QByteArray *answer)
{
    answer->chop(1);
    answer->append(static_cast<char>(makerSum(*answer, static_cast<int>(answer->size()))));
}

// Replaces the last two bytes whatever they hold, so a new answer needs two filler bytes before
// this call. The CRC goes low byte first, unlike the other words of the frame.
void recrc(QByteArray *answer)
{
    answer->chop(2);
    const quint16 crc = modbusCrc(*answer, static_cast<int>(answer->size()));
    answer->append(static_cast<char>(crc & 0xFF));
    answer->append(static_cast<char>(crc >> 8));
}

QString hexBytes(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex(' ').toUpper());
}

struct KindName {
    Fault::Kind kind;
    const char *name;
};
// Read in both directions by the two functions below. A kind without a row here would get an empty
// name, which toLine prints as no fault at all.
const KindName kKindNames[] = {
    {Fault::Kind::Silence, "silence"},
    {Fault::Kind::Late, "late"},
    {Fault::Kind::Pieces, "pieces"},
    {Fault::Kind::Cut, "cut"},
    {Fault::Kind::ExtraBytes, "extra"},
    {Fault::Kind::BadCheck, "bad-check"},
    {Fault::Kind::WrongFunction, "wrong-letter"},
    {Fault::Kind::Exception, "nak"},
    {Fault::Kind::WrongAddress, "wrong-address"},
    {Fault::Kind::LowerCaseCommand, "lower-case"},
    {Fault::Kind::LeadingGarbage, "garbage"},
    {Fault::Kind::MissingStation, "missing-station"},
    {Fault::Kind::ExtraStation, "extra-station"},
    {Fault::Kind::Held, "held"},
    {Fault::Kind::Delayed, "delayed"},
    {Fault::Kind::Disappear, "disappear"},
};

} // namespace

QString faultKindName(Fault::Kind kind)
{
    for (const KindName &k : kKindNames)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    return QString();
}

// The name must match exactly, case included; *kind is left untouched when nothing matches.
bool faultKindNamed(const QString &name, Fault::Kind *kind)
{
    for (const KindName &k : kKindNames)
        if (name == QLatin1String(k.name)) {
            *kind = k.kind;
            return true;
        }
    return false;
}

// Carries beyond the low byte are dropped: 2F 52 FC 10 adds up to 0x18D and gives 8D. The count
// lets a caller leave out the sum byte at the end of a received frame.
quint8 makerSum(const QByteArray &bytes, int count)
{
    quint32 sum = 0;
    for (int i = 0; i < count; ++i)
        sum += at(bytes, i);
    return static_cast<quint8>(sum);
}

quint16 modbusCrc(const QByteArray &bytes, int count)
{
    // Bit by bit, the reflected polynomial 0xA001 from 0xFFFF.
    quint16 crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= at(bytes, i);
        for (int bit = 0; bit < 8; ++bit) {
            // The bit about to be shifted out decides on the XOR, so it has to be saved before the
            // shift.
            const bool low = crc & 1;
            crc >>= 1;
            if (low)
                crc ^= 0xA001;
        }
    }
    return crc;
}

QString LoggedRequest::number() const
{
    return QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
}

QString LoggedRequest::toLine() const
{
    // The last arg call fills two markers in one pass, so text in the verdict is not searched for
    // the marker of the raw bytes.
    return QStringLiteral("%1 %2 station=%3 %4 %5 value=%6 %7 [%8]")
        .arg(msecs / 1000.0, 0, 'f', 3)
        .arg(protocol == Protocol::Maker ? QStringLiteral("maker") : QStringLiteral("modbus"))
        .arg(station < 0 ? QStringLiteral("-") : QString::number(station))
        .arg(QLatin1Char(command))
        .arg(number())
        .arg(value)
        .arg(fault.isEmpty() ? verdict : QStringLiteral("%1, fault %2").arg(verdict, fault), hexBytes(raw));
}

DriveEngine::DriveEngine(const DriveConfig &config, const TypeTable &table) : m_config(config)
{
    for (const TypeEntry &e : table.entries) {
        // The first entry of a number wins; later ones change neither its width nor its value.
        if (m_width.contains(e.address))
            continue;
        m_width.insert(e.address, e.bytes);
        // Negative shipment values become two's complement: -1 is 0xFFFFFFFF for a four-byte entry
        // and 0xFFFF for the others.
        quint32 v = static_cast<quint32>(static_cast<qint32>(e.shipment));
        if (e.bytes != 4)
            v &= 0xFFFF;
        m_ram.insert(e.address, v);
        m_eeprom.insert(e.address, v);
    }
}

// Goes straight to both images, past hooks and write effects. Queued or settling values of the
// number are still answered first.
void DriveEngine::setValue(quint16 address, quint32 value)
{
    m_ram.insert(address, value);
    m_eeprom.insert(address, value);
}

// All filters must agree. The request number is passed in, counted from 1, because takeHold asks
// before the request is counted and takeFault after; with every = 3, requests 3, 6 and 9 match.
bool DriveEngine::faultApplies(const Fault &f, qint64 taken, quint16 address, bool write) const
{
    if (f.address >= 0 && f.address != address)
        return false;
    if (f.every > 0 && taken % f.every != 0)
        return false;
    return !((f.request == Fault::Request::Read && write) || (f.request == Fault::Request::Write && !write));
}

int DriveEngine::takeHold(const QByteArray &frame)
{
    // Walks to the command letter. In 2F 01 4C 52 00 10 the station is at 1, 'L' at 2, 'R' at 3
    // and the number at 4 and 5.
    int pos = 1;
    if (m_config.protocol == Protocol::Maker) {
        if (m_config.makerHasStation())
            ++pos;
        if (at(frame, pos) == 'L')
            ++pos;
    }
    const bool write = m_config.protocol == Protocol::Maker ? at(frame, pos) != 'R' : at(frame, 1) != 3;
    const int addressAt = m_config.protocol == Protocol::Maker ? pos + 1 : 2;
    const quint16 address = static_cast<quint16>((at(frame, addressAt) << 8) | at(frame, addressAt + 1));
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->kind != Fault::Kind::Held || !faultApplies(*it, m_requestsTaken + 1, address, write))
            continue;
        // Copied before the erase, which destroys the fault. A count of 1 drops to 0 and is
        // erased, while -1 is not decremented and stays.
        const int ms = it->delayMs;
        if (it->count > 0 && --it->count == 0)
            m_faults.erase(it);
        return ms;
    }
    return 0;
}

// Counts the request even when no fault applies. The handlers call it only after the check and the
// station have passed, so ignored frames do not shift the every-n-th pattern. The first match in
// the order of adding wins, and the faults behind it keep their counts.
std::optional<Fault> DriveEngine::takeFault(quint16 address, bool write)
{
    const qint64 taken = ++m_requestsTaken;
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // A held request was held before the drive took it.
        if (it->kind == Fault::Kind::Held || !faultApplies(*it, taken, address, write))
            continue;
        if (it->kind == Fault::Kind::Disappear) {
            // The drive is gone: this request and every later one go unanswered.
            m_faults.clear();
            // This silence matches every request and is not used up, so faults added later wait
            // behind it in this search until clearFaults.
            m_faults.push_back(Fault::silence(-1));
            return m_faults.front();
        }
        Fault f = *it;
        if (it->count > 0 && --it->count == 0)
            m_faults.erase(it);
        return f;
    }
    return std::nullopt;
}

void DriveEngine::setWriteEffect(quint16 address, const WriteEffect &effect)
{
    // A value still settling under the earlier effect must not outlive it. AtOnce is stored as no
    // entry at all.
    m_settling.remove(address);
    if (effect.kind == WriteEffect::Kind::AtOnce)
        m_effects.remove(address);
    else
        m_effects.insert(address, effect);
}

void DriveEngine::queueReads(quint16 address, const QList<quint32> &values)
{
    std::deque<quint32> &queue = m_queued[address];
    for (quint32 v : values)
        queue.push_back(v);
    // The lookup above creates an entry even for an empty list. It is removed again because
    // readValue takes the front of any queue it finds.
    if (queue.empty())
        m_queued.remove(address);
}

// The first source that has a value answers, and only that one is used up: while queued values
// remain, the settling count stands still. The result can have 32 bits, so word answers mask it.
quint32 DriveEngine::readValue(quint16 address)
{
    const auto queued = m_queued.find(address);
    if (queued != m_queued.end()) {
        const quint32 v = queued->front();
        queued->pop_front();
        if (queued->empty())
            m_queued.erase(queued);
        return v;
    }
    const auto settling = m_settling.find(address);
    if (settling != m_settling.end()) {
        const quint32 v = settling->value;
        // With reads = 2 the first read leaves 1 and the second removes the entry; the third goes
        // on to the hook or RAM.
        if (--settling->reads <= 0)
            m_settling.erase(settling);
        return v;
    }
    const auto hook = m_hooks.constFind(address);
    if (hook != m_hooks.constEnd() && hook->read) {
        if (const std::optional<quint32> v = hook->read(address))
            return *v;
    }
    return ram(address);
}

// Each register is a number of its own with its own queue, settling value and hook. A stored value
// wider than 16 bits gives its low word, and the number wraps from FFFF to 0000.
QByteArray DriveEngine::registerWords(quint16 address, int count)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        appendWord(&data, readValue(static_cast<quint16>(address + i)) & 0xFFFF);
    return data;
}

QByteArray DriveEngine::longReadData(quint16 address)
{
    const auto hook = m_hooks.constFind(address);
    if (hook != m_hooks.constEnd() && hook->longRead) {
        if (std::optional<QByteArray> d = hook->longRead(address)) {
            // Brought to exactly ten bytes: longer data is cut, and three bytes get seven zeros
            // behind them.
            QByteArray data = d->left(10);
            data.append(QByteArray(10 - data.size(), '\0'));
            return data;
        }
    }
    return registerWords(address, 5);
}

void DriveEngine::store(quint16 address, quint32 value, bool eeprom)
{
    const auto hook = m_hooks.constFind(address);
    if (hook != m_hooks.constEnd() && hook->write && hook->write(address, value, eeprom))
        return;
    const auto effect = m_effects.constFind(address);
    if (effect != m_effects.constEnd()) {
        if (effect->kind == WriteEffect::Kind::Never)
            return;
        // Must run before the RAM image is overwritten, since the previous value is taken from
        // there. With RAM at 5, a write of 9 and two settling reads, the next two reads give 5 and
        // the third 9.
        if (effect->kind == WriteEffect::Kind::AfterReads && effect->reads > 0)
            m_settling.insert(address, {effect->reads, effect->settling.value_or(ram(address))});
    }
    m_ram.insert(address, value);
    if (eeprom)
        m_eeprom.insert(address, value);
}

int DriveEngine::frameLength(const QByteArray &b) const
{
    if (b.isEmpty())
        return 0;
    if (m_config.protocol == Protocol::Modbus) {
        if (b.size() < 2)
            return 0;
        // Both functions have requests of eight bytes: slave, function, two words and the CRC.
        const quint8 fc = at(b, 1);
        return fc == 3 || fc == 6 ? 8 : -1;
    }
    if (at(b, 0) != '/')
        return -1;
    int pos = m_config.makerHasStation() ? 2 : 1;
    if (b.size() <= pos)
        return 0;
    const bool isLong = at(b, pos) == 'L';
    // Steps over the 'L' and at the same time makes sure that the command letter behind it has
    // arrived.
    if (isLong && b.size() <= ++pos)
        return 0;
    const char cmd = static_cast<char>(at(b, pos));
    if (cmd != 'R' && cmd != 'W' && cmd != 'P')
        return -1;
    // Bytes before the letter, the letter, the number, the data and the sum. A plain read without
    // station is 1+1+2+0+1 = 5 bytes; a long write with station is 3+1+2+4+1 = 11.
    return pos + 1 + 2 + (cmd == 'R' ? 0 : (isLong ? 4 : 2)) + 1;
}

LoggedRequest DriveEngine::handleLeftover(const QByteArray &bytes) const
{
    LoggedRequest log;
    log.protocol = m_config.protocol;
    log.raw = bytes;
    // A negative length needs at least one byte, so the first byte can be looked at below. Zero or
    // a positive length means the rest of a possible request did not come.
    if (frameLength(bytes) < 0) {
        if (m_config.protocol == Protocol::Modbus)
            log.verdict = QStringLiteral("unsupported function");
        else
            log.verdict = at(bytes, 0) != '/' ? QStringLiteral("no start") : QStringLiteral("unknown command");
    } else {
        log.verdict = QStringLiteral("incomplete");
    }
    return log;
}

LoggedRequest DriveEngine::handle(const QByteArray &frame, bool lineOk, QList<Emission> *out)
{
    QByteArray answer;
    std::optional<Fault> fault;
    LoggedRequest log;
    // Returns before decoding: no value changes, no fault is used up and the request is not
    // counted.
    if (!lineOk) {
        log.protocol = m_config.protocol;
        log.raw = frame;
        log.verdict = QStringLiteral("line settings differ");
        return log;
    }
    log = m_config.protocol == Protocol::Maker ? handleMaker(frame, &answer, &fault)
                                                : handleModbus(frame, &answer, &fault);
    // Nothing goes out for a failed check, another station or a silenced request; the verdict
    // tells which.
    if (answer.isEmpty())
        return log;

    qint64 delayUs = 0;
    // Uses the answer's length before any fault changes it. A 5-byte read and its 7-byte answer at
    // 11 bits per character and 19200 baud take 12 * 11 * 1000000 / 19200 = 6875 microseconds.
    if (m_config.lineTime && m_config.baud > 0)
        delayUs = (frame.size() + answer.size()) * m_config.bitsPerChar() * 1000000LL / m_config.baud;

    if (fault) {
        log.fault = faultKindName(fault->kind);
        // Content faults are applied here with a matching check, except the one that spoils the
        // check. The switch below handles the kinds that change timing or length and leaves the
        // check as it was.
        if (m_config.protocol == Protocol::Maker)
            applyMakerFault(*fault, &answer);
        else
            applyModbusFault(*fault, frame, &answer);
        switch (fault->kind) {
        case Fault::Kind::Late:
            delayUs += fault->delayMs * 1000LL;
            break;
        case Fault::Kind::Delayed:
            // The false lets later answers overtake this one; a Late answer keeps the default and
            // holds them back.
            out->append({delayUs + fault->delayMs * 1000LL, answer, false});
            return log;
        case Fault::Kind::Pieces: {
            // Half of a 7-byte answer is 3 bytes, with 4 to follow. A split point beyond the end
            // sends everything first and leaves the second piece empty.
            const int first = fault->splitAt > 0 ? qMin<int>(fault->splitAt, answer.size()) : answer.size() / 2;
            out->append({delayUs, answer.left(first)});
            out->append({delayUs + fault->delayMs * 1000LL, answer.mid(first)});
            return log;
        }
        case Fault::Kind::Cut:
            answer.truncate(fault->splitAt > 0 ? qMin<int>(fault->splitAt, answer.size()) : answer.size() / 2);
            break;
        case Fault::Kind::ExtraBytes:
            answer.append(fault->bytes);
            break;
        case Fault::Kind::LeadingGarbage:
            answer.prepend(fault->bytes);
            break;
        default:
            break;
        }
    }
    out->append({delayUs, answer});
    return log;
}

LoggedRequest DriveEngine::handleMaker(const QByteArray &frame, QByteArray *answer, std::optional<Fault> *fault)
{
    LoggedRequest log;
    log.protocol = Protocol::Maker;
    log.raw = frame;
    const bool hasStation = m_config.makerHasStation();
    int pos = 1;
    if (hasStation)
        log.station = at(frame, pos++);
    const bool isLong = at(frame, pos) == 'L';
    if (isLong)
        ++pos;
    const char cmd = static_cast<char>(at(frame, pos));
    const quint16 address = static_cast<quint16>((at(frame, pos + 1) << 8) | at(frame, pos + 2));
    const int dataAt = pos + 3;
    log.command = cmd;
    log.address = address;

    const int n = static_cast<int>(frame.size());
    // Checked after decoding, so that the log entry of a bad frame still shows its station, letter
    // and number.
    if (at(frame, n - 1) != makerSum(frame, n - 1)) {
        log.verdict = QStringLiteral("bad sum");
        return log;
    }
    // With broadcast set and no own station (-1), only FF gets through.
    if (hasStation && log.station != 0xFF && log.station != m_config.station) {
        log.verdict = QStringLiteral("other station");
        return log;
    }
    *fault = takeFault(address, cmd != 'R');
    // Leaves before anything is read or stored, so a silenced write changes no value and a
    // silenced read uses up no queued one.
    if (*fault && (*fault)->kind == Fault::Kind::Silence) {
        log.verdict = QStringLiteral("silenced");
        return log;
    }
    if (*fault && (*fault)->kind == Fault::Kind::Exception) {
        // The request is refused: one NAK byte, and nothing is done.
        answer->append('\x15');
        log.verdict = QStringLiteral("NAK");
        return log;
    }

    QByteArray data;
    if (cmd == 'R') {
        // The 'L' form is tested first, so such a read gives four bytes even at a ten-byte number.
        if (isLong) {
            log.value = readValue(address);
            appendLong(&data, log.value);
        } else if (isLongReadAddress(address)) {
            data = longReadData(address);
            // The log has room for one value, so it shows the first of the five words.
            log.value = (at(data, 0) << 8) | at(data, 1);
        } else {
            log.value = readValue(address) & 0xFFFF;
            appendWord(&data, log.value);
        }
    } else {
        // The same bytes are echoed in the answer, whatever a hook or write effect makes of the
        // value.
        data = frame.mid(dataAt, isLong ? 4 : 2);
        quint32 v = 0;
        for (char c : data)
            v = (v << 8) | static_cast<quint8>(c);
        log.value = v;
        // 'W' reaches both images; 'P' changes RAM only.
        store(address, v, cmd == 'W');
    }

    answer->append('/');
    // The station goes back as received, so a request to FF is answered with FF.
    if (hasStation)
        answer->append(static_cast<char>(log.station));
    if (isLong)
        answer->append('L');
    answer->append(cmd);
    appendWord(answer, address);
    answer->append(data);
    answer->append(static_cast<char>(makerSum(*answer, static_cast<int>(answer->size()))));
    log.verdict = QStringLiteral("answered");
    return log;
}

LoggedRequest DriveEngine::handleModbus(const QByteArray &frame, QByteArray *answer, std::optional<Fault> *fault)
{
    LoggedRequest log;
    log.protocol = Protocol::Modbus;
    log.raw = frame;
    const int slave = at(frame, 0);
    const int fc = at(frame, 1);
    const quint16 address = static_cast<quint16>((at(frame, 2) << 8) | at(frame, 3));
    // The register count of a read, or the value of a write.
    const quint16 word = static_cast<quint16>((at(frame, 4) << 8) | at(frame, 5));
    log.station = slave;
    log.command = fc == 3 ? 'R' : 'W';
    log.address = address;

    if (modbusCrc(frame, 6) != static_cast<quint16>(at(frame, 6) | (at(frame, 7) << 8))) {
        log.verdict = QStringLiteral("bad CRC");
        return log;
    }
    const bool mine = slave == 251 || (m_config.station >= 0 && slave == m_config.station)
                      || (slave == 0 && m_config.broadcast);
    if (!mine) {
        log.verdict = QStringLiteral("other station");
        return log;
    }
    *fault = takeFault(address, fc == 6);
    if (*fault && (*fault)->kind == Fault::Kind::Silence) {
        log.verdict = QStringLiteral("silenced");
        return log;
    }

    const auto exceptionAnswer = [&](int code) {
        answer->append(static_cast<char>(slave));
        answer->append(static_cast<char>(fc | 0x80));
        answer->append(static_cast<char>(code));
        // The length is given because the filler bytes are zeros, which would end a C string at
        // once.
        answer->append("\0\0", 2);
        recrc(answer);
    };
    if (*fault && (*fault)->kind == Fault::Kind::Exception) {
        // A fault without a code gives exception 2.
        exceptionAnswer((*fault)->code ? (*fault)->code : 2);
        log.verdict = QStringLiteral("exception");
        return log;
    }

    if (fc == 3) {
        QByteArray data;
        // At most 125 registers, or 250 bytes, so the byte count fits its single byte. A count of
        // 0 or above 125 leaves the data empty and leads to exception 3.
        if (word == 5 && isLongReadAddress(address))
            data = longReadData(address);
        else if (word >= 1 && word <= 125)
            data = registerWords(address, word);
        if (data.isEmpty()) {
            exceptionAnswer(3);
            log.verdict = QStringLiteral("illegal quantity");
            return log;
        }
        log.value = (at(data, 0) << 8) | at(data, 1);
        answer->append(static_cast<char>(slave));
        answer->append(3);
        answer->append(static_cast<char>(data.size()));
        answer->append(data);
        answer->append("\0\0", 2);
        recrc(answer);
    } else {
        log.value = word;
        // A MODBUS write is stored in both images, like 'W'. The answer repeats the request, whose
        // CRC already fits.
        store(address, word, true);
        *answer = frame;
    }
    log.verdict = QStringLiteral("answered");
    return log;
}

void DriveEngine::applyMakerFault(const Fault &f, QByteArray *answer) const
{
    int letter = 1 + (m_config.makerHasStation() ? 1 : 0);
    if (answer->size() <= letter + 2)
        return; // no answer of the protocol's form (a NAK)
    if (at(*answer, letter) == 'L')
        ++letter;
    switch (f.kind) {
    // Adding one always changes the byte, FF wrapping to 00. The sum is not renewed here, as that
    // would undo the fault.
    case Fault::Kind::BadCheck:
        (*answer)[answer->size() - 1] = static_cast<char>(at(*answer, static_cast<int>(answer->size()) - 1) + 1);
        break;
    case Fault::Kind::WrongFunction:
        (*answer)[letter] = 'X';
        resum(answer);
        break;
    // Flips the lowest bit of the number, so 0010 is answered as 0011.
    case Fault::Kind::WrongAddress:
        (*answer)[letter + 2] = static_cast<char>(at(*answer, letter + 2) ^ 0x01);
        resum(answer);
        break;
    case Fault::Kind::LowerCaseCommand:
        (*answer)[letter] = static_cast<char>(at(*answer, letter) | 0x20);
        resum(answer);
        break;
    // Without a station byte in the frames the answer stays as it is, though the fault is used up
    // and logged.
    case Fault::Kind::MissingStation:
        if (m_config.makerHasStation()) {
            answer->remove(1, 1);
            resum(answer);
        }
        break;
    // Inserted even when the answer already has a station byte, which then follows the new one.
    case Fault::Kind::ExtraStation:
        answer->insert(1, static_cast<char>(f.code));
        resum(answer);
        break;
    default:
        break;
    }
}

void DriveEngine::applyModbusFault(const Fault &f, const QByteArray &frame, QByteArray *answer) const
{
    Q_UNUSED(frame);
    switch (f.kind) {
    case Fault::Kind::BadCheck:
        (*answer)[answer->size() - 1] = static_cast<char>(at(*answer, static_cast<int>(answer->size()) - 1) + 1);
        break;
    case Fault::Kind::WrongFunction:
        (*answer)[1] = static_cast<char>(f.code ? f.code : 4);
        recrc(answer);
        break;
    // The echo of a write gets another register, 0010 becoming 0011; other answers get another
    // slave, 1 becoming 0.
    case Fault::Kind::WrongAddress:
        if (at(*answer, 1) == 6)
            (*answer)[3] = static_cast<char>(at(*answer, 3) ^ 0x01);
        else
            (*answer)[0] = static_cast<char>(at(*answer, 0) ^ 0x01);
        recrc(answer);
        break;
    default:
        break;
    }
}

} // namespace drivesim
