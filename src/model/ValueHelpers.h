#pragma once
// Operations through which the program reads the parameter model: the index
// of a communication number, current and shipment values, limits, display
// texts (decimals, hexadecimal, current/voltage), typed amps and volts, and
// the visibility of a parameter at the current access level.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace qvl {

// What the value operations read and write of the table window's state (the
// table keeps it in step).
struct TableViewState {
    bool PopCVDisp = false;  // the Current/Voltage view is on
    int LimitHit = 0;        // set when LimitParaValue clamped a value
    void reset() { *this = TableViewState(); }
};
extern TableViewState TableView;

// Index of a communication number (exactly four characters, case-sensitive), or -1.
int FindParameterIndex(const QString &comNo);

// 1 and *value set when the number is in the table, else 0 (also when its
// value is not a whole number). "7" looks up "0007".
int GetParaValue(const QString &comNo, int *value);
// The typed number clamped to what the parameter can hold: its limits, and
// the size of its row where a limit reaches beyond it; sets
// TableView.LimitHit when it clamped. A text or limit that is not a number:
// message 42 and the current value.
double LimitParaValue(const QString &text, int index);
// Shipment value text, following references; "Error." after message 32 (a
// bad DIndex, a number not in the table, or references that go round).
QString GetShipmentValue(const QString &comNo);
// The Value cell of a parameter; empty for a number not in the table.
QString GetParaValueText(const QString &comNo);
// 1 when the value differs from the shipment value; writes ChangeIndex.
// A number not in the table changes nothing and gives 0.
int UpdateChangedFlag(const QString &comNo, double value);
// The value in the parameter's display pattern, at least eight characters.
QString FormatParaValue(int index, double value);
// The same in the display pattern `pattern` ("#.##") of a row's "TMul".
QString FormatPatternValue(const QString &pattern, double value);
// The value of a hexadecimal text (no prefix) for parameter `index`: signed
// when the row is signed (RowSizeOf), else unsigned; a signed
// parameter of 16 bits reads h8000..hFFFF as its own 16 bits (hFFFF is -1),
// other texts as 32 bits. *ok false when the text is not a hexadecimal number
// of at most 32 bits. Typed entry and the Dec. command both read hex by it.
double HexTextToValue(const QString &text, int index, bool *ok = nullptr);
// Upper-case hexadecimal of the low 16 bits ("0" when they are all zero); all
// 32 bits in eight digits for a 32-bit parameter ("Byte" 4). *ok false (empty text) for a
// number that is not whole or does not fit 32 bits.
QString ValueToHexText(double value, int index = -1, bool *ok = nullptr);
// Display text of a raw value: current/voltage, hexadecimal or decimal. A
// value text that is not a number is given back as it is; a zero divisor
// (Mul) shows message 42 and gives the text back as well.
QString FormatParaDisplay(const QString &valueText, int index);
// Typed amps or volts of a current/voltage parameter as the percentage the
// table stores; other texts unchanged. A rated value of 0: message 42 and the
// text unchanged.
QString ParseCVText(const QString &text, int index);

// The rated current (A) and voltage (V) that the current/voltage view, its
// typed entry, the report and the spreadsheet scale by.
struct RatedBase {
    double current = 0.0;
    double voltage = 0.0;
    bool operator==(const RatedBase &) const = default;
};
// The table's own: FE70 (else FB58) for the current; FE71, else the voltage
// class of the capacity form (its first digit, after an "S") times 100.
RatedBase TableRatedBase();
// The voltage class of the capacity form times 100.
double VoltageClassBase();
// The values in use now: those read from the drive (Monitor.CurrentBase and
// VoltageBase) while they were read beside the table as it is now (the same
// drive type, capacity and table values, RatedBaseKey); else the table's.
RatedBase PresentRatedBase();
// What the drive's values were read beside: the identity and the table's
// own values.
QString RatedBaseKey();
QString LocalizeDecimalPoint(const QString &text);
bool IsParaHidden(int index);

// The limits in effect for a parameter: its UPara HValue and LValue, except
// that a limit referring to another parameter (HIndex / LIndex not "0") is
// that parameter's value now, negated for LIndex "-1". A limit that is no
// number is none.
struct RowLimits {
    std::optional<double> high;
    std::optional<double> low;
};
RowLimits EffectiveLimits(int index);

// The size of a parameter's row: 16 bits, or 32 with "Byte" 4; signed where
// its effective lower limit (EffectiveLimits) is below 0. `lowest` and
// `highest` are the ends of what that size holds.
struct RowSize {
    int bits = 16;
    bool isSigned = false;
    qint64 lowest = 0;
    qint64 highest = 0xFFFF;
};
RowSize RowSizeOf(int index);

// What keeps a whole number from being a parameter's value: the size of its
// row (RowSizeOf), or its limits. Every reader of a file and every write to
// the drive asks this one question; typed entry clamps by the same two.
enum class RowValueFault { None, Size, Limits };
RowValueFault CheckRowValue(int index, qint64 value);

// A limit text of a row (UPara HValue or LValue) as the limit columns show
// it: a limit beyond the row's size is the end of that size, since the row
// cannot hold more; an empty limit is "0"; a text that is no number stays.
QString HeldLimitText(int index, const QString &limit);

// The 16 bits in which the configuration files keep a row's value: the
// row's 16-bit range by its sign (-32768 .. 32767 for a signed row, else
// 0 .. 65535), whatever the row's own size; none for a value outside it,
// which such a file cannot give back.
std::optional<quint16> RowWord16(int index, qint64 value);
// Such a word as the row's value: signed where the row is signed.
qint64 RowValueOfWord16(int index, quint16 word);
// The transfer mark (Flag bit 1, shown in silver): the row's last read from
// or write to the drive failed. It stays until the row is read or written
// again. A row that is never written (bit 0) takes no mark.
void SetTransferFailedMark(int index, bool failed);
// The rows 0 .. ParaLastIndex whose value was not read from the drive: their
// last transfer failed (CommErrIndex) and no file has given a value since.
int CountUnreadValues();
// A row whose value a file just gave: the marks of its last edit and
// transfer go (WriteIndex, HexIndex, OneSelectIndex, CommErrIndex).
void ClearValueMarks(int index);

} // namespace qvl
