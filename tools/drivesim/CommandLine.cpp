/*
 * Turns the command line of the simulated drive into an Options value and keeps the help text that
 * describes it. parseCommandLine resets the options, walks the arguments from left to right and
 * stops at the first bad one with a message and false. Plain values are checked on the spot, while
 * compound ones go to parsers of their own, of which parseFaultSpec is defined here. Lists such as
 * faults, alarms and trips grow with repeated options, whereas for a single value like the baud
 * rate the last one given wins. The required type folder is checked after the walk, because it may
 * stand anywhere among the arguments.
 */
#include "CommandLine.h"

#include "DrivePanel.h"

#include <QRegularExpression>
#include <cmath>

namespace drivesim {

namespace {
// The rates --baud accepts. The match is exact, so 14400 is refused although it lies between two
// entries.
const int kBauds[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

// A whole number from `low` to `high`.
bool wholeIn(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    // toInt reads base 10 here, so "0x10" is refused, and so is a number too large for an int.
    const int v = text.toInt(&ok);
    // On failure *value stays as it was, so a default the caller has already stored there is not
    // damaged.
    if (!ok || v < low || v > high)
        return false;
    *value = v;
    return true;
}

// One to 16 bytes as hex digits, spaces allowed.
bool hexBytesOf(const QString &text, QByteArray *bytes)
{
    QString digits = text;
    // Spaces go first so that the length checks count digits: "FF 00 5A" becomes six digits and
    // gives three bytes.
    digits.remove(u' ');
    // The checks must come before fromHex, which skips characters that are not hex digits instead
    // of reporting them. An odd count would leave half a byte, and 32 digits are the 16 bytes
    // allowed.
    if (digits.isEmpty() || digits.size() % 2 != 0 || digits.size() > 32
        || !QRegularExpression(QStringLiteral("^[0-9A-Fa-f]+$")).match(digits).hasMatch())
        return false;
    *bytes = QByteArray::fromHex(digits.toLatin1());
    return true;
}

} // namespace

// Reads KIND[:ARG][@WHERE] and appends the result to faults: one entry without WHERE or with
// every:N, and one per number for a list of numbers. Entries already in the list are kept, and on
// failure nothing is appended. error may be null; it is written only on failure.
bool parseFaultSpec(const QString &spec, QList<Fault> *faults, QString *error)
{
    // Returns false so that a check can set the message and leave in one statement. Both texts go
    // into a single arg call, so a "%1" typed inside the spec is not taken for a placeholder.
    const auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("\"%1\": %2").arg(spec, why);
        return false;
    };
    // The part after the at sign is cut off before the colon is looked for, because every:N has a
    // colon of its own. "late:200@every:3" gives the name late, the value 200 and the place
    // every:3, and "silence@every:3" has no value at all.
    const int at = spec.indexOf(u'@');
    const QString what = at < 0 ? spec : spec.left(at);
    const QString where = at < 0 ? QString() : spec.mid(at + 1);
    const int colon = what.indexOf(u':');
    const QString name = colon < 0 ? what : what.left(colon);
    const QString arg = colon < 0 ? QString() : what.mid(colon + 1);
    // Kept apart from arg because "cut" and "cut:" both leave arg empty. The first takes the
    // default, the second is refused for its missing number.
    const bool hasArg = colon >= 0;

    Fault::Kind kind = Fault::Kind::Silence;
    if (!faultKindNamed(name, &kind))
        return fail(QStringLiteral("unknown fault \"%1\"").arg(name));
    Fault f = Fault::make(kind, -1);
    // True when no value was given; otherwise the message is already set when it returns false, so
    // the caller just passes the false on.
    const auto needsNoArg = [&] { return hasArg ? fail(QStringLiteral("%1 takes no value").arg(name)) : true; };
    // Decides what the value means for the kind. Kinds without a case of their own end in the
    // default branch and refuse a value, so a new kind that takes one needs a case here.
    switch (kind) {
    case Fault::Kind::Late:
    case Fault::Kind::Pieces:
    case Fault::Kind::Held:
    case Fault::Kind::Delayed:
        // These four kinds have no default time. Without a value arg is empty, the conversion
        // fails and the same message appears as for a time out of range.
        if (!wholeIn(arg, 1, 600000, &f.delayMs))
            return fail(QStringLiteral("%1 needs %1:MS, 1 to 600000 milliseconds").arg(name));
        break;
    case Fault::Kind::Cut:
        // A value is optional here: without one splitAt keeps what Fault::make gave it.
        if (hasArg && !wholeIn(arg, 1, 30, &f.splitAt))
            return fail(QStringLiteral("cut takes the bytes sent, 1 to 30"));
        break;
    case Fault::Kind::LeadingGarbage:
    case Fault::Kind::ExtraBytes:
        // The default bytes are set first and replaced only by a valid value. Their lengths are
        // given explicitly because the garbage has a zero byte in the middle, where a length taken
        // from the string itself would end after FF.
        f.bytes = kind == Fault::Kind::LeadingGarbage ? QByteArray("\xFF\x00\x5A", 3) : QByteArray("\xAA\xBB", 2);
        if (hasArg && !hexBytesOf(arg, &f.bytes))
            return fail(QStringLiteral("%1 takes 1 to 16 bytes as hex digits").arg(name));
        break;
    case Fault::Kind::WrongFunction:
        // The default for a spec without a value. code also holds the exception code and the
        // station number in the cases below, so its meaning depends on the kind.
        f.code = 4;
        if (hasArg && !wholeIn(arg, 0, 255, &f.code))
            return fail(QStringLiteral("wrong-letter takes a MODBUS function code, 0 to 255"));
        break;
    case Fault::Kind::Exception:
        f.code = 2;
        // Unlike the function code above, an exception code of 0 is refused.
        if (hasArg && !wholeIn(arg, 1, 255, &f.code))
            return fail(QStringLiteral("nak takes a MODBUS exception code, 1 to 255"));
        break;
    case Fault::Kind::ExtraStation:
        // There is no default station, so the value is checked even when no colon was given, and
        // "extra-station" alone fails.
        if (!wholeIn(arg, 0, 255, &f.code))
            return fail(QStringLiteral("extra-station needs extra-station:N, 0 to 255"));
        break;
    default:
        if (!needsNoArg())
            return false;
        break;
    }

    // Testing at as well tells "silence" from "silence@". The first has no place and is appended
    // as it is; the second goes on to the number list, where its single empty entry is refused.
    if (where.isEmpty() && at < 0) {
        faults->append(f);
        return true;
    }
    if (where.startsWith(QLatin1String("every:"))) {
        int n = 0;
        // Skips the six characters of "every:", so "every:3" leaves "3". The lower limit of 1
        // refuses "every:0".
        if (!wholeIn(where.mid(6), 1, 1000000, &n))
            return fail(QStringLiteral("every needs every:N, N at least 1"));
        faults->append(f.everyNth(n));
        return true;
    }
    // The entries are collected here first, so a bad number late in the list leaves faults
    // untouched instead of half extended.
    QList<Fault> onNumbers;
    // split keeps empty parts, so a trailing or doubled comma gives an empty number and fails the
    // length check. A number named twice gives two entries.
    for (const QString &number : where.split(u',')) {
        quint16 address = 0;
        // A communication number must be written with exactly four characters; the length is
        // tested here in addition to what addressOf accepts.
        if (number.size() != 4 || !addressOf(number, &address))
            return fail(QStringLiteral("\"%1\" is neither every:N nor a communication number").arg(number));
        onNumbers.append(f.on(address));
    }
    faults->append(onNumbers);
    return true;
}

// The parser does not read this text, so a changed option, range or default has to be changed here
// by hand too. The bytes FF005A and AABB and the codes 4 and 2, for example, are set in
// parseFaultSpec.
QString usage()
{
    return QStringLiteral(
        "Usage: qarvelt-drivesim --type-folder DIR [options]\n"
        "Serves a simulated drive of the type in DIR on a pseudo-terminal and prints\n"
        "the terminal's path as its first line, once its link and its port mapping\n"
        "are in place. Runs until interrupted.\n"
        "\n"
        "  --type-folder DIR          type data folder (its \"(Eng).inv\" table is read)\n"
        "  --protocol maker|modbus    protocol (default maker)\n"
        "  --baud N                   baud rate (default 19200)\n"
        "  --parity none|even|odd     parity (default even)\n"
        "  --station N                answer station number N (0-255)\n"
        "  --broadcast                maker: frames carry a station byte, FF accepted;\n"
        "                             MODBUS: answer slave address 0\n"
        "  --link PATH                place a symbolic link to the terminal at PATH\n"
        "  --program-ini FILE         map a port name to the terminal (its link with\n"
        "                             --link) in the program ini FILE: [Ports] NAME=PATH;\n"
        "                             the key is removed again when the drive stops\n"
        "  --port-name NAME           the port name mapped by --program-ini (default COM1)\n"
        "  --line-time                answer after the line time of the baud rate\n"
        "  --log FILE                 append one line per request to FILE\n"
        "  --capacity FORM            answer as capacity FORM (e.g. -0.4): the values of\n"
        "                             that capacity file of the type\n"
        "  --wrong-area               the area number answers another area\n"
        "  --wrong-cpu                the CPU number answers a CPU no type has\n"
        "  --unknown-capacity         the capacity number answers one no capacity has\n"
        "  --past-trips CODE,...      the past trips the drive keeps, latest first, in\n"
        "                             the numbers its type names (default 16,13,1,0)\n"
        "  --serial HEX,...           the parts of its serial number, four hex digits\n"
        "                             each (default 00AB,1234,0C0F,2026)\n"
        "  --setting-effect now|never|reads:N\n"
        "                             a written multi-rating or time unit takes effect\n"
        "                             at once (default), never, or after N reads that\n"
        "                             still give the previous value\n"
        "  --fail-read NUMBER[:N]     the first N reads (default 1) of the\n"
        "                             communication number NUMBER get no answer\n"
        "  --fail-write NUMBER[:N]    the same for its writes (W and P)\n"
        "  --fault KIND[:ARG][@WHERE]\n"
        "                             answer as a bad line or a slow drive does; repeat\n"
        "                             for more (the first that applies counts). KIND:\n"
        "                               silence            no answer\n"
        "                               late:MS            the answer MS milliseconds late\n"
        "                               delayed:MS         the same, but the answers after\n"
        "                                                  it do not wait for it\n"
        "                               pieces:MS          half the answer, the rest MS later\n"
        "                               cut[:BYTES]        only the first BYTES (half)\n"
        "                               garbage[:HEX]      bytes before the answer (FF005A)\n"
        "                               extra[:HEX]        bytes after the answer (AABB)\n"
        "                               bad-check          the sum or the CRC spoilt\n"
        "                               wrong-letter[:FC]  maker: command letter X; MODBUS:\n"
        "                                                  function code FC (4)\n"
        "                               nak[:CODE]         maker: the byte NAK (15h); MODBUS:\n"
        "                                                  exception CODE (2)\n"
        "                               wrong-address      another number (MODBUS: slave)\n"
        "                               lower-case         maker: the letter in lower case\n"
        "                               missing-station    maker: no station byte\n"
        "                               extra-station:N    maker: station byte N put in\n"
        "                               disappear          from then on nothing answered\n"
        "                               held:MS            the request reaches the drive MS\n"
        "                                                  late; the drive acts on it then\n"
        "                             WHERE: every:N (the N-th, 2N-th, ... request to the\n"
        "                             drive) or NUMBER,... (the requests about these\n"
        "                             communication numbers); none: every request\n"
        "  --panel HEX                answer these ten panel bytes (20 hex digits) for\n"
        "                             FC10 instead of the live panel\n"
        "  --fd01 N                   the bits of the status word FD01 (0-65535; bit 10,\n"
        "                             1024: trip on a lost link); bit 0 is set while\n"
        "                             the drive runs\n"
        "  --live NUMBER=SHAPE        the parameter NUMBER answers a value that changes\n"
        "                             with time, in raw units of the table (5000 for\n"
        "                             50.00 Hz at two decimals); SHAPE is one of\n"
        "                               const:V\n"
        "                               ramp:FROM:TO:SECONDS   FROM to TO, repeated\n"
        "                               sine:MEAN:AMP:SECONDS  MEAN + AMP x sin(2 pi t / SECONDS)\n"
        "                               step:SECONDS:V0,V1,... each value for SECONDS, in turn\n"
        "                             (whole values also as 0x hex; t counts from the start)\n"
        "  --alarm SECONDS=BITS       from SECONDS after the start the alarm word FC91\n"
        "                             holds BITS (e.g. 5=0x0008; repeat for later changes)\n"
        "  --trip-at SECONDS=CODE[:BITS]\n"
        "                             SECONDS after the start the drive trips: FC90 answers\n"
        "                             CODE (1-255), the alarm word gets BITS (default\n"
        "                             0x0001) and the output stops; STOP resets the trip\n"
        "  --ramp-rate HZ             acceleration and deceleration of the output\n"
        "                             frequency FD00 after RUN and STOP, in Hz per second\n"
        "                             (default 10)\n"
        "  --help                     this text\n");
}

// args must not contain the program name, since the first entry is already read as an option.
// After a failure *o holds whatever was read before the bad argument and should not be used. error
// may be null and is left alone on success.
bool parseCommandLine(const QStringList &args, Options *o, QString *error)
{
    *o = Options();
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the argument after the option and moves i onto it, so the loop does not read it
        // again as an option. It is taken as it stands, even with a leading dash, which
        // "--capacity -0.4" needs. At the end of the list it returns false and leaves *out
        // unchanged.
        const auto value = [&](QString *out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Only a flag is set and the walk goes on, so a bad argument elsewhere still makes the
            // call fail, even with --help present.
            o->help = true;
        } else if (a == QLatin1String("--type-folder")) {
            if (!value(&o->typeFolder))
                return fail(QStringLiteral("--type-folder needs a folder"));
        } else if (a == QLatin1String("--protocol")) {
            if (!value(&v))
                return fail(QStringLiteral("--protocol needs maker or modbus"));
            // The comparison is exact, so "Maker" is refused. The parity names and the setting
            // effects are matched in the same way.
            if (v == QLatin1String("maker"))
                o->drive.protocol = Protocol::Maker;
            else if (v == QLatin1String("modbus"))
                o->drive.protocol = Protocol::Modbus;
            else
                return fail(QStringLiteral("unknown protocol \"%1\"").arg(v));
        } else if (a == QLatin1String("--baud")) {
            bool ok = false;
            // With no value left, ok stays false and v stays empty, so one message serves both a
            // missing and an unsupported rate. --station, --fd01 and --ramp-rate use the same
            // pattern.
            const int baud = value(&v) ? v.toInt(&ok) : 0;
            if (!ok || std::find(std::begin(kBauds), std::end(kBauds), baud) == std::end(kBauds))
                return fail(QStringLiteral("unsupported baud rate \"%1\"").arg(v));
            o->drive.baud = baud;
        } else if (a == QLatin1String("--parity")) {
            if (!value(&v))
                return fail(QStringLiteral("--parity needs none, even or odd"));
            if (v == QLatin1String("none"))
                o->drive.parity = Parity::None;
            else if (v == QLatin1String("even"))
                o->drive.parity = Parity::Even;
            else if (v == QLatin1String("odd"))
                o->drive.parity = Parity::Odd;
            else
                return fail(QStringLiteral("unknown parity \"%1\"").arg(v));
        } else if (a == QLatin1String("--station")) {
            bool ok = false;
            const int n = value(&v) ? v.toInt(&ok) : -1;
            if (!ok || n < 0 || n > 255)
                return fail(QStringLiteral("station number must be 0 to 255"));
            o->drive.station = n;
        } else if (a == QLatin1String("--broadcast")) {
            o->drive.broadcast = true;
        } else if (a == QLatin1String("--link")) {
            if (!value(&o->linkPath))
                return fail(QStringLiteral("--link needs a path"));
        } else if (a == QLatin1String("--program-ini")) {
            // An empty file name is refused as well as a missing one.
            if (!value(&o->programIni) || o->programIni.isEmpty())
                return fail(QStringLiteral("--program-ini needs a file"));
        } else if (a == QLatin1String("--port-name")) {
            // The pattern allows one digit from 1 to 9 or the numbers 10 to 15, so COM0, COM01 and
            // COM16 are refused.
            if (!value(&v) || !QRegularExpression(QStringLiteral("^COM([1-9]|1[0-5])$"),
                                                  QRegularExpression::CaseInsensitiveOption)
                                     .match(v)
                                     .hasMatch())
                return fail(QStringLiteral("--port-name needs a name COM1 to COM15"));
            // The case typed does not matter, but the stored name is in capitals: "com3" becomes
            // "COM3".
            o->portName = v.toUpper();
        } else if (a == QLatin1String("--line-time")) {
            o->drive.lineTime = true;
        } else if (a == QLatin1String("--log")) {
            if (!value(&o->logFile))
                return fail(QStringLiteral("--log needs a file"));
        } else if (a == QLatin1String("--capacity")) {
            if (!value(&o->identity.capacity) || o->identity.capacity.isEmpty())
                return fail(QStringLiteral("--capacity needs a capacity form"));
        } else if (a == QLatin1String("--wrong-area")) {
            o->identity.wrongArea = true;
        } else if (a == QLatin1String("--wrong-cpu")) {
            o->identity.wrongCpu = true;
        } else if (a == QLatin1String("--unknown-capacity")) {
            o->identity.unknownCapacity = true;
        } else if (a == QLatin1String("--past-trips") || a == QLatin1String("--serial")) {
            // Both list options share this branch. The flag chooses the list to fill and the
            // number handed to parseNumberList along with it.
            const bool trips = a == QLatin1String("--past-trips");
            QString why;
            if (!value(&v))
                return fail(QStringLiteral("%1 needs a list of numbers").arg(a));
            if (!parseNumberList(v, trips ? 10 : 16,
                                 trips ? &o->information.pastTrips : &o->information.serialParts, &why))
                return fail(QStringLiteral("%1: %2").arg(a, why));
        } else if (a == QLatin1String("--setting-effect")) {
            if (!value(&v))
                return fail(QStringLiteral("--setting-effect needs now, never or reads:N"));
            bool ok = false;
            // For "now" and "never" ok stays false and reads 0, which is harmless because those
            // words are tested first. "reads:3" gives 3, while "reads:0" and "reads:" fall through
            // to the error.
            const int reads = v.startsWith(QLatin1String("reads:")) ? v.mid(6).toInt(&ok) : 0;
            if (v == QLatin1String("now"))
                o->settingEffect = WriteEffect::atOnce();
            else if (v == QLatin1String("never"))
                o->settingEffect = WriteEffect::never();
            else if (ok && reads > 0)
                o->settingEffect = WriteEffect::afterReads(reads);
            else
                return fail(QStringLiteral("unknown setting effect \"%1\"").arg(v));
        } else if (a == QLatin1String("--fail-read") || a == QLatin1String("--fail-write")) {
            const bool reads = a == QLatin1String("--fail-read");
            if (!value(&v))
                return fail(QStringLiteral("%1 needs a communication number").arg(a));
            const int colon = v.indexOf(u':');
            const QString number = colon < 0 ? v : v.left(colon);
            // Starts as true because without a colon there is no conversion that could set it; the
            // count is then 1. "FD00:3" gives 3, while "FD00:" and "FD00:0" are refused.
            bool ok = true;
            const int times = colon < 0 ? 1 : v.mid(colon + 1).toInt(&ok);
            quint16 address = 0;
            if (number.size() != 4 || !addressOf(number, &address) || !ok || times < 1)
                return fail(QStringLiteral("%1: \"%2\" is not NUMBER or NUMBER:N").arg(a, v));
            const Fault f = Fault::silence(times).on(address);
            // These faults join the same list as those of --fault, in the order of the command
            // line. That order matters, because the first fault that applies counts.
            o->faults.append(reads ? f.reads() : f.writes());
        } else if (a == QLatin1String("--fault")) {
            QString why;
            if (!value(&v))
                return fail(QStringLiteral("--fault needs KIND[:ARG][@WHERE]"));
            // The message from parseFaultSpec already begins with the quoted spec, so no colon
            // follows the option name as it does for --live, --alarm and --trip-at.
            if (!parseFaultSpec(v, &o->faults, &why))
                return fail(QStringLiteral("--fault %1").arg(why));
        } else if (a == QLatin1String("--panel")) {
            // The same message serves a missing value and one that parsePanelScript refuses.
            if (!value(&v) || !parsePanelScript(v, &o->panelScript))
                return fail(QStringLiteral("--panel needs ten bytes as 20 hex digits"));
        } else if (a == QLatin1String("--fd01")) {
            bool ok = false;
            // Base 0 lets the prefix choose the base: "1024" and "0x400" give the same number,
            // while a leading zero means octal, so "010" is 8.
            const int n = value(&v) ? v.toInt(&ok, 0) : -1;
            if (!ok || n < 0 || n > 0xFFFF)
                return fail(QStringLiteral("--fd01 needs a number 0-65535"));
            o->fd01 = n;
        } else if (a == QLatin1String("--live")) {
            LiveItem item;
            QString why;
            if (!value(&v))
                return fail(QStringLiteral("--live needs NUMBER=SHAPE"));
            if (!parseLiveItem(v, &item, &why))
                return fail(QStringLiteral("--live: %1").arg(why));
            // The item is read into a local first, so a shape that fails to parse adds nothing to
            // the list. Alarms and trips are handled in the same way.
            o->live.append(item);
        } else if (a == QLatin1String("--alarm")) {
            AlarmChange change;
            QString why;
            if (!value(&v))
                return fail(QStringLiteral("--alarm needs SECONDS=BITS"));
            if (!parseAlarmChange(v, &change, &why))
                return fail(QStringLiteral("--alarm: %1").arg(why));
            // Repeated options add up in the order given; they are not sorted by their seconds
            // here.
            o->alarms.append(change);
        } else if (a == QLatin1String("--trip-at")) {
            TripEvent trip;
            QString why;
            if (!value(&v))
                return fail(QStringLiteral("--trip-at needs SECONDS=CODE[:BITS]"));
            if (!parseTripEvent(v, &trip, &why))
                return fail(QStringLiteral("--trip-at: %1").arg(why));
            o->trips.append(trip);
        } else if (a == QLatin1String("--ramp-rate")) {
            bool ok = false;
            const double hz = value(&v) ? v.toDouble(&ok) : 0;
            if (!ok || !(hz >= 0.01 && hz <= 10000))
                return fail(QStringLiteral("--ramp-rate needs Hz per second, 0.01 to 10000"));
            // Stored in hundredths of a hertz per second, so 0.01 to 10000 becomes 1 to 1000000
            // and fits an int. Rounding is needed because a product can fall just short: 0.29
            // times 100 comes out slightly below 29 and a plain cast would give 28.
            o->rampRate = static_cast<int>(std::lround(hz * 100));
        } else {
            return fail(QStringLiteral("unknown argument \"%1\"").arg(a));
        }
    }
    // Help can be asked for without a folder. An empty string given to --type-folder passes the
    // check in the loop and is refused here, like a missing option.
    if (!o->help && o->typeFolder.isEmpty())
        return fail(QStringLiteral("--type-folder is required"));
    return true;
}

} // namespace drivesim
