/*
 * Turns the text cells of the parameter set in `Model` into numbers, limits and display texts, and
 * typed or filed input back into values. ParaDat gives a row's definition and UPara what the row
 * holds now; a parameter index is one below its grid row in both. The limits in effect decide a
 * row's sign, and sign and size then govern clamping, hexadecimal reading and 16-bit words, so
 * changed limit cells can change how the same bits are read. Current and voltage texts scale by
 * the rated base, taken from the drive while its key still matches and otherwise from the table.
 */
#include "model/ValueHelpers.h"

#include "state/AppState.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeXmlFile.h"
#include "state/MonitorState.h"
#include "platform/MessageService.h"
#include "platform/ResetForTests.h"

#include <algorithm>

namespace qvl {

TableViewState TableView;
static const ResetForTests tableViewReset([] { TableView.reset(); });

namespace {

const QString kZero = QStringLiteral("0");
const QString kOne = QStringLiteral("1");

const StringGrid *paraDat()
{
    return Model.Parameters ? &Model.Parameters->ParaDat : nullptr;
}

const QString &pd(int col, int index)
{
    // Static because the function returns a reference: the empty text must outlive the call when
    // there is no parameter set.
    static const QString empty;
    const StringGrid *g = paraDat();
    return g ? g->Cells(col, index + 1) : empty;
}

const QString &up(int col, int index)
{
    static const QString empty;
    return Model.Parameters ? Model.Parameters->UPara.Cells(col, index + 1) : empty;
}

void warnBox(const QString &text, const Placement &placement = Placement::mainWindow())
{
    showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::Ok, placement);
}

bool isThirtyTwoBit(int index)
{
    // A negative index counts as 16 bits; ValueToHexText relies on this for its default index of
    // -1.
    return index >= 0 && pd(PD::Byte, index) == QLatin1String("4");
}

// Decimals of a display pattern.
int patternDecimals(const QString &tmul)
{
    struct Pattern {
        const char *text;
        int decimals;
    };
    // Patterns are compared as whole texts, so a pattern that is not listed here, however similar,
    // is shown without decimals.
    static const Pattern patterns[] = {
        {"#.#", 1}, {"#.##", 2}, {"#.###", 3}, {"#.x", 1}, {"#.xx", 2},
        {"#.xxx", 3}, {"#.#x", 2}, {"#.#xx", 3}, {"#.##x", 3},
    };
    for (const Pattern &p : patterns)
        if (tmul == QLatin1String(p.text))
            return p.decimals;
    return 0;
}

// The number in the Value of the parameter a limit refers to.
bool referencedValue(const QString &comNo, double *v)
{
    const int j = FindParameterIndex(comNo);
    return j >= 0 && parseCellNumber(up(UP::Value, j), v);
}

} // namespace

int FindParameterIndex(const QString &comNo)
{
    // Shorter numbers are not padded here; GetParaValue does that for itself.
    if (comNo.size() != 4)
        return -1;
    return Model.ComNoIndex.value(comNo, -1);
}

int GetParaValue(const QString &comNo, int *value)
{
    if (comNo.isEmpty())
        return 0;
    // Only short numbers are padded on the left; one longer than four characters is looked up as
    // it stands.
    const QString padded = comNo.size() < 4 ? comNo.rightJustified(4, u'0') : comNo;
    const int j = Model.ComNoIndex.value(padded, -1);
    if (j < 0 || j > Model.ParaLastIndex)
        return 0;
    int v = 0;
    if (!parseCellInt(up(UP::Value, j), &v))
        return 0;
    // `value` may be null when the caller only asks whether a whole number is there.
    if (value)
        *value = v;
    return 1;
}

// Reads the typed number, then the two limits, then narrows the limits to the row's size before
// comparing. `ok` is carried through the steps, so the first text that fails to parse ends in the
// one warning below.
double LimitParaValue(const QString &text, int index)
{
    double v = 0;
    double high = 0;
    double low = 0;
    bool ok = parseTypedNumber(text, &v);

    if (ok) {
        // With HIndex "0" the High cell is the limit itself; with anything else it is the number
        // of the parameter whose present value is the limit.
        if (pd(PD::HIndex, index) == kZero)
            ok = parseCellNumber(pd(PD::High, index), &high);
        else
            ok = referencedValue(pd(PD::High, index), &high);
    }
    bool hasLow = false;
    if (ok) {
        // LIndex "0" means Low is the number, "1" the value of the parameter Low names, "-1" that
        // value negated. Any other text leaves the row without a lower limit of its own, and the
        // lowest value of its size applies.
        const QString &lIndex = pd(PD::LIndex, index);
        if (lIndex == kZero) {
            ok = parseCellNumber(pd(PD::Low, index), &low);
            hasLow = true;
        } else if (lIndex == kOne || lIndex == QLatin1String("-1")) {
            ok = referencedValue(pd(PD::Low, index), &low);
            if (lIndex != kOne)
                low = -low;
            hasLow = true;
        }
    }
    if (!ok) {
        warnBox(Msg(42));
        return leadingInt(up(UP::Value, index));
    }
    // A limit beyond the row's size is the end of that size: the row cannot
    // hold more, whatever the limit says.
    const RowSize size = RowSizeOf(index);
    // A limit of 70000 on an unsigned 16-bit row becomes 65535 here.
    high = std::min(high, static_cast<double>(size.highest));
    low = hasLow ? std::max(low, static_cast<double>(size.lowest)) : static_cast<double>(size.lowest);
    hasLow = true;
    if (high < v) {
        // LimitHit is set here but never cleared, so a caller that wants to know about one entry
        // has to put it to 0 beforehand.
        TableView.LimitHit = 1;
        return high;
    }
    if (hasLow && v < low) {
        TableView.LimitHit = 1;
        return low;
    }
    return v;
}

QString GetShipmentValue(const QString &comNo)
{
    // A chain of references visits each parameter at most once; a longer one
    // goes round and has no shipment value.
    QString current = comNo;
    for (int step = 0; step <= Model.ParaLastIndex + 1; ++step) {
        const int j = FindParameterIndex(current);
        if (j < 0)
            break;
        // DIndex "0" ends the chain, as Default is then the value; "1" makes Default the number of
        // the next parameter to look at. Any other text is an error.
        const QString &dIndex = pd(PD::DIndex, j);
        if (dIndex == kZero)
            return pd(PD::Default, j);
        if (dIndex != kOne)
            break;
        current = pd(PD::Default, j);
    }
    warnBox(Msg(32), Placement());
    // Not a number, so UpdateChangedFlag gives up on it and leaves the row's flag alone.
    return QStringLiteral("Error.");
}

QString GetParaValueText(const QString &comNo)
{
    const int j = FindParameterIndex(comNo);
    return j >= 0 ? up(UP::Value, j) : QString();
}

int UpdateChangedFlag(const QString &comNo, double value)
{
    const int j = FindParameterIndex(comNo);
    if (j < 0 || !Model.Parameters)
        return 0;
    double shipment = 0;
    if (!parseCellNumber(GetShipmentValue(comNo), &shipment))
        return 0;
    // The comparison is by number, not text, so "5" and "5.0" count as the same shipment value.
    const int changed = value != shipment ? 1 : 0;
    Model.Parameters->UPara.Cells(UP::ChangeIndex, j + 1) = changed ? kOne : kZero;
    return changed;
}

RowLimits EffectiveLimits(int index)
{
    RowLimits limits;
    // One rule for both limits: a reference that can be followed wins, and otherwise the row's own
    // UPara cell is read, also when the reference leads nowhere. With kind "-1" and a referenced
    // value of 50 the limit is -50.
    const auto limit = [index](int indexColumn, int limitColumn, int valueColumn) -> std::optional<double> {
        const QString &kind = pd(indexColumn, index);
        double v = 0;
        if (kind != kZero && referencedValue(pd(limitColumn, index), &v))
            return kind == QLatin1String("-1") ? -v : v;
        if (parseCellNumber(up(valueColumn, index), &v))
            return v;
        return std::nullopt;
    };
    limits.high = limit(PD::HIndex, PD::High, UP::HValue);
    limits.low = limit(PD::LIndex, PD::Low, UP::LValue);
    return limits;
}

namespace {

// Takes the limits as an argument so that CheckRowValue can use one reading of them for both of
// its questions.
RowSize rowSize(int index, const RowLimits &limits)
{
    RowSize size;
    // A row without a lower limit, or with one of 0, is unsigned.
    size.isSigned = limits.low && *limits.low < 0;
    size.bits = isThirtyTwoBit(index) ? 32 : 16;
    // The shifts are done in 64 bits because 1 << 32 does not fit an int. Signed 16 bits give
    // -32768 .. 32767, unsigned 0 .. 65535.
    size.lowest = size.isSigned ? -(qint64(1) << (size.bits - 1)) : 0;
    size.highest = size.isSigned ? (qint64(1) << (size.bits - 1)) - 1 : (qint64(1) << size.bits) - 1;
    return size;
}

} // namespace

RowSize RowSizeOf(int index)
{
    return rowSize(index, EffectiveLimits(index));
}

RowValueFault CheckRowValue(int index, qint64 value)
{
    const RowLimits limits = EffectiveLimits(index);
    const RowSize size = rowSize(index, limits);
    // The limits are named first: they say more to the user than the size.
    const double v = static_cast<double>(value);
    // A missing limit is not tested. On an unsigned 16-bit row with an upper limit of 100, 70000
    // is reported as Limits; Size is reported only where no limit catches the value.
    if ((limits.high && v > *limits.high) || (limits.low && v < *limits.low))
        return RowValueFault::Limits;
    if (value < size.lowest || value > size.highest)
        return RowValueFault::Size;
    return RowValueFault::None;
}

QString HeldLimitText(int index, const QString &limit)
{
    if (limit.isEmpty())
        return kZero;
    double v = 0;
    if (!parseCellNumber(limit, &v))
        return limit;
    // Only a limit outside the size is rewritten: "70000" on an unsigned 16-bit row is shown as
    // "65535", while a limit that fits keeps its own spelling.
    const RowSize size = RowSizeOf(index);
    if (v > static_cast<double>(size.highest))
        return QString::number(size.highest);
    if (v < static_cast<double>(size.lowest))
        return QString::number(size.lowest);
    return limit;
}

std::optional<quint16> RowWord16(int index, qint64 value)
{
    // Only the sign is taken from the row. A 32-bit row is held to the 16-bit range too, so 70000
    // gives none instead of losing its upper bits.
    const bool isSigned = RowSizeOf(index).isSigned;
    const qint64 lowest = isSigned ? -32768 : 0;
    const qint64 highest = isSigned ? 32767 : 65535;
    if (value < lowest || value > highest)
        return std::nullopt;
    // The mask keeps the two's complement bits: -1000 becomes 0xFC18.
    return static_cast<quint16>(value & 0xFFFF);
}

qint64 RowValueOfWord16(int index, quint16 word)
{
    // Undoes RowWord16 as long as the row still has the same sign: 0xFC18 is -1000 on a signed row
    // and 64536 on an unsigned one. The lower limit must therefore be in place before words are
    // read.
    return RowSizeOf(index).isSigned ? static_cast<qint16>(word) : static_cast<qint64>(word);
}

QString FormatParaValue(int index, double value)
{
    return FormatPatternValue(pd(PD::TMul, index), value);
}

QString FormatPatternValue(const QString &pattern, double value)
{
    const int decimals = patternDecimals(pattern);
    // The text is padded on the left to eight characters and written with a point, which is then
    // localized: 12.5 in "#.##" gives three blanks and 12.50.
    return LocalizeDecimalPoint(QString::asprintf("%8.*f", decimals, value));
}

// Collects the digits into an unsigned number first and applies the row's sign only at the end. A
// failed text gives 0, which is also a valid result, so callers have to look at `ok` to tell them
// apart.
double HexTextToValue(const QString &text, int index, bool *ok)
{
    const QString t = trimBlanks(text);
    bool good = !t.isEmpty();
    // 64 bits wide, so that one more digit can be added to a 32-bit number without overflow before
    // the test below sees it.
    quint64 n = 0;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        int d = -1;
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (u >= 'a' && u <= 'f')
            d = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        if (d < 0) {
            good = false;
            break;
        }
        n = n * 16 + static_cast<quint64>(d);
        // Tested on the number and not on the count of digits, so leading zeros do no harm.
        if (n > 0xFFFFFFFFull) {
            good = false;
            break;
        }
    }
    if (ok)
        *ok = good;
    if (!good)
        return 0;
    // `n` is known to fit 32 bits from here on.
    const quint32 bits = static_cast<quint32>(n);
    if (!RowSizeOf(index).isSigned)
        return static_cast<double>(bits);
    // A signed 16-bit parameter shows its own 16 bits (hFC18 is -1000 there),
    // as ValueToHexText writes them.
    if (!isThirtyTwoBit(index) && bits >= 0x8000 && bits <= 0xFFFF)
        return static_cast<double>(static_cast<qint16>(static_cast<quint16>(bits)));
    // On a signed row FFFFFFFF is -1. A 16-bit row also gets here with more than 16 bits, and
    // 12345 then gives 74565, which is left for the limit checks to judge.
    return static_cast<double>(static_cast<qint32>(bits));
}

QString ValueToHexText(double value, int index, bool *ok)
{
    // Fifteen digits drop the rounding noise of a division or product: 2.9999999999999996 becomes
    // "3" and passes as whole. A fraction or an exponent in the text makes the conversion below
    // fail.
    const QString general = QString::number(value, 'g', 15);
    bool whole = false;
    const qint64 n = general.toLongLong(&whole, 10);
    // The range joins the signed and the unsigned 32-bit numbers, as the sign of the row is not
    // asked here.
    if (!whole || n < qint64(INT32_MIN) || n > qint64(UINT32_MAX)) {
        if (ok)
            *ok = false;
        return QString();
    }
    if (ok)
        *ok = true;
    // A 32-bit parameter shows all eight digits, so that it is never read as
    // a 16-bit one.
    if (isThirtyTwoBit(index))
        return QStringLiteral("%1").arg(static_cast<quint64>(n) & 0xFFFFFFFFull, 8, 16, QChar(u'0')).toUpper();
    // The bits above the low 16 are dropped: -1000 gives FC18 and 65536 gives 0.
    return QString::number(static_cast<quint64>(n) & 0xFFFFull, 16).toUpper();
}

// Tries the forms in order: hexadecimal, then current or voltage, then the decimal pattern.
// Hexadecimal shows the raw value and needs no divisor, so it is settled before Mul is read.
QString FormatParaDisplay(const QString &valueText, int index)
{
    double v = 0;
    if (!parseCellNumber(valueText, &v))
        return valueText;

    const QString &cv = pd(PD::CurrentVoltIndex, index);
    const bool current = TableView.PopCVDisp && cv == QLatin1String("C");
    const bool voltage = TableView.PopCVDisp && cv == QLatin1String("V");
    const bool hex = up(UP::HexIndex, index) == kOne;
    // The current/voltage view goes before a row's hexadecimal mark.
    if (hex && !current && !voltage) {
        bool ok = false;
        const QString h = ValueToHexText(v, index, &ok);
        return ok ? QStringLiteral("h") + h : valueText;
    }

    int m = 0;
    if (!parseCellInt(pd(PD::Mul, index), &m) || m == 0) {
        warnBox(Msg(42));
        return valueText;
    }
    if (current || voltage) {
        const RatedBase rated = PresentRatedBase();
        const double base = current ? rated.current : rated.voltage;
        // One raw step is 0.01 * base / m amps or volts, and a step below 0.1 needs a second
        // decimal to be seen. With a base of 20 A and Mul 10 the step is 0.02, so a raw 500 (50 %)
        // shows as 10.00A.
        const int decimals = 0.01 * base / m < 0.1 ? 2 : 1;
        const double display = v / m * 0.01 * base;
        return LocalizeDecimalPoint(QString::number(display, 'f', decimals)) +
               (current ? QStringLiteral("A") : QStringLiteral("V"));
    }
    return FormatParaValue(index, v / m);
}

// The way back from FormatParaDisplay, but only as far as the percentage: the result is not
// multiplied by Mul. The view switch PopCVDisp is not looked at here.
QString ParseCVText(const QString &text, int index)
{
    const QString &cv = pd(PD::CurrentVoltIndex, index);
    const bool current = cv == QLatin1String("C");
    const bool voltage = cv == QLatin1String("V");
    if (!current && !voltage)
        return text;

    int m = 0;
    int decimals = 3;
    // As many decimals as the divisor lets the row store: with Mul 10 and a base of 20 A, "10A"
    // becomes "50.0".
    if (parseCellInt(pd(PD::Mul, index), &m))
        decimals = m == 1 ? 0 : m == 10 ? 1 : m == 100 ? 2 : 3;

    QString number = text;
    const QChar unit = current ? u'A' : u'V';
    const qsizetype at = text.indexOf(unit);
    if (at >= 0)
        number.remove(at, 1);
    const RatedBase rated = PresentRatedBase();
    const double base = current ? rated.current : rated.voltage;
    // Tested before the division below.
    if (base == 0) {
        warnBox(Msg(42));
        return text;
    }
    double x = 0;
    if (!parseTypedNumber(number, &x))
        return text;
    return QString::number(x / base * 100.0, 'f', decimals);
}

namespace {

// The table's value of `comNo` divided by its divisor (10 when it has none);
// none when the table does not have the number.
std::optional<double> ratedTableValue(const QString &comNo)
{
    const int index = FindParameterIndex(comNo);
    // Only a missing row gives none, so the fallbacks in TableRatedBase replace a row that is not
    // there, not one that holds 0.
    if (index < 0 || !Model.Parameters)
        return std::nullopt;
    int m = 0;
    if (!parseCellInt(pd(PD::Mul, index), &m) || m == 0)
        m = 10;
    double v = 0;
    parseCellNumber(up(UP::Value, index), &v);
    return v / m;
}

} // namespace

double VoltageClassBase()
{
    const QString &capa = Model.CurrentInverter.CapaForm;
    // The class is the third character after a leading "S" and the second otherwise: "Sx4" gives
    // 4. No digit in that place gives class 0 and so a base of 0.
    const int digitAt = capa.startsWith(u'S') ? 2 : 1;
    const int voltageClass = capa.size() > digitAt && capa.at(digitAt).isDigit() ? capa.at(digitAt).digitValue() : 0;
    return voltageClass * 100.0;
}

RatedBase TableRatedBase()
{
    RatedBase base;
    base.voltage = ratedTableValue(QStringLiteral("FE71")).value_or(VoltageClassBase());
    std::optional<double> current = ratedTableValue(QStringLiteral("FE70"));
    if (!current)
        current = ratedTableValue(QStringLiteral("FB58"));
    base.current = current.value_or(0.0);
    return base;
}

QString RatedBaseKey()
{
    const inverter &inv = Model.CurrentInverter;
    const RatedBase table = TableRatedBase();
    // The table's rated values are part of the key, so editing one of them also makes the drive's
    // values stop matching.
    return QStringList{inv.TypeForm, inv.CapaForm, inv.CpuVer, QString::number(table.current, 'g', 15),
                       QString::number(table.voltage, 'g', 15)}
        .join(u'|');
}

RatedBase PresentRatedBase()
{
    // The key is built anew at each call, so the drive's values fall out of use as soon as type,
    // capacity or table values differ, without anyone clearing them.
    if (!Monitor.BaseReadFor.isEmpty() && Monitor.BaseReadFor == RatedBaseKey())
        return {Monitor.CurrentBase, Monitor.VoltageBase};
    return TableRatedBase();
}

QString LocalizeDecimalPoint(const QString &text)
{
    if (!App.DecimalComma)
        return text;
    QString s = text;
    // One replacement is enough, as a formatted number has a single point.
    const qsizetype dot = s.indexOf(u'.');
    if (dot >= 0)
        s[dot] = u',';
    return s;
}

bool IsParaHidden(int index)
{
    int flag = 0;
    parseCellInt(pd(PD::Flag, index), &flag); // an unreadable flag counts as no flag
    // Bits 2 to 4 hold the level and the bits from 5 up the group: a flag of 40 is level 2 in
    // group 1. UserLevel is packed the same way.
    const int level = (flag >> 2) & 7;
    const int group = flag >> 5;
    const int userLevel = Access.UserLevel;
    if (userLevel > 0) {
        // Only the access bits decide: the marks of bits 0 and 1 (never
        // written, last transfer failed) do not hide a row.
        if ((flag & ~3) == 0)
            return false;
        // A row is shown to its own group at the same or a higher level: a user level of 44 (level
        // 3, group 1) sees a flag of 40, while 12 (level 3, group 0) does not.
        return level > ((userLevel >> 2) & 7) || group != (userLevel >> 5);
    }
    // -1 sees each row, whatever its flag.
    if (userLevel == -1)
        return false;
    // Without an access level only rows of level 0 in group 0 are shown; a flag above 31 means a
    // group other than 0.
    return level > 0 || flag > 31;
}

void SetTransferFailedMark(int index, bool failed)
{
    int flag = 0;
    // An unreadable flag is left as it is, since writing a number would replace its text.
    if (!Model.Parameters || !parseCellInt(pd(PD::Flag, index), &flag) || (flag & 1))
        return;
    // Bit 1 alone: the access level and the group above it stay.
    const int next = failed ? (flag | 2) : (flag & ~2);
    if (next != flag)
        Model.Parameters->ParaDat.Cells(PD::Flag, index + 1) = QString::number(next);
}

int CountUnreadValues()
{
    int n = 0;
    for (int i = 0; Model.Parameters && i <= Model.ParaLastIndex; ++i)
        n += up(UP::CommErrIndex, i) == QLatin1String("1") ? 1 : 0;
    return n;
}

void ClearValueMarks(int index)
{
    if (!Model.Parameters)
        return;
    // The mark in Flag set by SetTransferFailedMark is not among these; it has to be cleared
    // through that function.
    for (int c : {UP::WriteIndex, UP::HexIndex, UP::OneSelectIndex, UP::CommErrIndex})
        Model.Parameters->UPara.Cells(c, index + 1) = QStringLiteral("0");
}

} // namespace qvl
