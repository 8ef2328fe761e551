/*
 * Builds the printed parameter list as plain text: which rows are listed, what each cell says, the
 * header line and the captions. PrepareParameterReport drives it: it composes the header, asks
 * PrintableParameters for the rows that pass the view's filters, and has ReportRow fill each row
 * through ReportCell. Values, standard values and limits go through formatRaw and so share one
 * notation. The view is passed in, but cells and drive data are read from the global model at call
 * time.
 */
#include "print/ParameterReport.h"

#include <QAction>
#include <QSet>
#include <QStringEncoder>

#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/ResetForTests.h"
#include "print/PageSetup.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "table/ParaTable.h"

namespace qvl {

ReportState Report;
static const ResetForTests reportReset([] { Report.reset(); });

namespace {

const QString kOne = QStringLiteral("1");
const QString kZero = QStringLiteral("0");
const QString kNoNumber = QStringLiteral("-");
const QString kBlankNotes = QStringLiteral("      ");

// Index 0 reads row 1 of the grid, as row 0 is no parameter. The pointer is not checked here, so
// callers need a loaded Model.Parameters.
const QString &pdCell(int col, int index)
{
    return Model.Parameters->ParaDat.Cells(col, index + 1);
}
const QString &upCell(int col, int index)
{
    return Model.Parameters->UPara.Cells(col, index + 1);
}

// True when the access level keeps the row out. Bits 2 to 4 of the flag are a level, the bits from
// 5 up a group that must equal the user's. With user level 8 (level 2, group 0) flag 12 (level 3)
// is hidden, flag 4 (level 1) is shown and flag 36 (level 1, group 1) is hidden.
bool hiddenAtLevel(int index, int userLevel)
{
    int flag = 0;
    parseCellInt(pdCell(PD::Flag, index), &flag); // an unreadable flag counts as no flag
    const int level = (flag >> 2) & 7;
    if (userLevel > 0) {
        if (flag == 0 || flag == 1)
            return false;
        return level > ((userLevel >> 2) & 7) || (flag >> 5) != (userLevel >> 5);
    }
    // User level -1 switches the filter off. Level 0 goes on to the last test: flag 3 is shown,
    // flags 4 and 32 are not.
    if (userLevel == -1)
        return false;
    return level != 0 || flag >= 32;
}

// A raw value written as the table writes it: in the current/voltage view
// amps, volts or hexadecimal, otherwise the quotient by the divisor in the
// parameter's pattern.
QString formatRaw(const QString &rawText, int index, const ReportView &view)
{
    double raw = 0;
    int mul = 0;
    if (!parseCellNumber(rawText, &raw) || !parseCellInt(pdCell(PD::Mul, index), &mul) || mul == 0)
        return kNoNumber;
    if (view.cv) {
        const QString &cv = pdCell(PD::CurrentVoltIndex, index);
        const bool current = cv == QLatin1String("C");
        const bool voltage = cv == QLatin1String("V");
        if (current || voltage) {
            const RatedBase rated = PresentRatedBase();
            const double base = current ? rated.current : rated.voltage;
            // 0.01 * base / mul is the size of one raw step. With 8 A and a divisor of 10 it is
            // 0.008, so raw 1000 prints with two decimals as 8.00A; with 200 V and a divisor of 1
            // it is 2, so raw 50 prints as 100.0V.
            const int decimals = 0.01 * base / mul < 0.1 ? 2 : 1;
            return LocalizeDecimalPoint(QString::number(raw / mul * 0.01 * base, 'f', decimals)) +
                   (current ? QStringLiteral("A") : QStringLiteral("V"));
        }
        if (upCell(UP::HexIndex, index) == kOne) {
            bool ok = false;
            const QString h = ValueToHexText(raw, index, &ok);
            return ok ? QStringLiteral("h") + h : kNoNumber;
        }
    }
    return FormatParaValue(index, raw / mul);
}

// Gives the unit that goes with formatRaw's text: the same test of the step against 0.1 is made,
// so a value with two decimals stands beside 0.01A or 0.01V.
QString unitText(int index, const ReportView &view)
{
    const QString &unit = pdCell(PD::Unit, index);
    if (!view.cv)
        return LocalizeDecimalPoint(unit);
    const QString &cv = pdCell(PD::CurrentVoltIndex, index);
    const bool current = cv == QLatin1String("C");
    if (!current && cv != QLatin1String("V"))
        return LocalizeDecimalPoint(unit);
    int mul = 0;
    if (!parseCellInt(pdCell(PD::Mul, index), &mul) || mul == 0)
        return kNoNumber;
    const RatedBase rated = PresentRatedBase();
    const double base = current ? rated.current : rated.voltage;
    const double r = base * 0.01 / mul;
    return LocalizeDecimalPoint(r < 0.1 ? QStringLiteral("0.01") : QStringLiteral("0.1")) +
           (current ? QStringLiteral("A") : QStringLiteral("V"));
}


// Bytes of one character in the system code page.
int codePageBytes(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c >= 0xFF61 && c <= 0xFF9F) // half-width katakana: one byte in the Japanese code page
        return 1;
    if (c <= 0xFFFF) {
        QStringEncoder e("windows-1252");
        if (!e.isValid())
            return c <= 0xFF ? 1 : 2;
        const QChar ch(static_cast<char16_t>(c));
        const QByteArray b = e.encode(QStringView(&ch, 1));
        // An encoder may write '?' for a character it cannot encode, so a '?' in the result is not
        // taken as proof of a one-byte character.
        if (!e.hasError() && b.size() == 1 && (b[0] != '?' || c == u'?'))
            return 1;
    }
    return 2;
}

} // namespace

ReportView currentReportView()
{
    SharedActions &a = SharedActions::instance();
    ReportView v;
    v.changedOnly = a.PopChgDisp2->isChecked();
    v.blind = a.PopBlind2->isChecked();
    v.quick = a.PopQuick2->isChecked();
    v.cv = TableView.PopCVDisp;
    v.userLevel = Access.UserLevel;
    v.lastIndex = Model.DispLastIndex;
    return v;
}

// Only an exact "0" in a cell drops the row; a blank or other text passes. A row must pass each
// filter that is on, and then the access level.
bool IsPrintable(int index, const ReportView &view)
{
    if (!Model.Parameters)
        return false;
    if (view.changedOnly && upCell(UP::ChangeIndex, index) == kZero)
        return false;
    if (view.blind && upCell(UP::BlindIndex, index) == kZero)
        return false;
    if (view.quick && pdCell(PD::Quick, index) == kZero)
        return false;
    return !hiddenAtLevel(index, view.userLevel);
}

QList<int> PrintableParameters(const ReportView &view)
{
    QList<int> list;
    if (!Model.Parameters)
        return list;
    // Index i lies in row i + 1, so the highest usable index is RowCount() - 2: a grid of 5 rows
    // holds indices 0 to 3. A lastIndex of -1 gives an empty list.
    const int last = qMin(view.lastIndex, Model.Parameters->ParaDat.RowCount() - 2);
    for (int i = 0; i <= last; ++i)
        if (IsPrintable(i, view))
            list.append(i);
    return list;
}

// A DIndex of "0" means Default is the value itself; otherwise Default names the next parameter to
// look up. If A refers to B and B back to A, the second visit to A is found in seen and ends the
// loop with an empty string.
QString ReportShipmentRaw(const QString &comNo)
{
    QSet<int> seen;
    QString number = comNo;
    for (;;) {
        const int i = FindParameterIndex(number);
        if (i < 0 || seen.contains(i))
            return QString();
        seen.insert(i);
        if (pdCell(PD::DIndex, i) == kZero)
            return pdCell(PD::Default, i);
        number = pdCell(PD::Default, i);
    }
}

QString ReportCell(int column, int index, const ReportView &view, bool clearValue)
{
    switch (column) {
    case RepCol::Title:
        return pdCell(PD::FTitle, index).toLower();
    case RepCol::ComNo:
        return pdCell(PD::ComNo, index);
    case RepCol::Name:
        return pdCell(PD::FName, index);
    case RepCol::Value:
        return clearValue ? QString() : formatRaw(upCell(UP::Value, index), index, view);
    case RepCol::Shipment: {
        // A reference is resolved first, but the result is formatted with this row's divisor and
        // pattern, not those of the row it came from.
        const QString raw = pdCell(PD::DIndex, index) == kZero ? pdCell(PD::Default, index)
                                                                 : ReportShipmentRaw(pdCell(PD::Default, index));
        return raw.isEmpty() ? QString() : formatRaw(raw, index, view);
    }
    case RepCol::Low:
    case RepCol::High: {
        // As the table's limit columns: what the row can hold.
        const QString &limit = upCell(column == RepCol::Low ? UP::LValue : UP::HValue, index);
        return formatRaw(limit.isEmpty() ? limit : HeldLimitText(index, limit), index, view);
    }
    case RepCol::Unit:
        return unitText(index, view);
    case RepCol::Notes:
        if (clearValue)
            return kBlankNotes;
        return upCell(UP::ChangeIndex, index) == kOne ? Msg(30) : kBlankNotes;
    default:
        return QString();
    }
}

ReportCells ReportRow(int index, const ReportView &view, bool clearValue)
{
    ReportCells cells;
    for (int c = 0; c < RepCol::Count; ++c)
        cells[static_cast<size_t>(c)] = ReportCell(c, index, view, clearValue);
    return cells;
}

// Adds up bytes and cuts after the last character that fits whole. With a limit of 3, "aéあ" costs
// 1, 1 and 2 bytes, so "aé" is left.
QString CutComment(const QString &comment, int maxBytes)
{
    int bytes = 0;
    qsizetype end = 0;
    for (qsizetype i = 0; i < comment.size();) {
        const bool pair = comment[i].isHighSurrogate() && i + 1 < comment.size() && comment[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(comment[i], comment[i + 1]) : comment[i].unicode();
        const int n = codePageBytes(c);
        if (bytes + n > maxBytes)
            break;
        bytes += n;
        i += pair ? 2 : 1;
        end = i;
    }
    return comment.left(end);
}

QString ComposeHeaderLine(const QString &t, const QString &c, const QString &x, const QString &k, bool typeForm,
                          bool cpu, bool comment)
{
    const QString kk = comment && !k.isEmpty() ? QStringLiteral(", ") + k : QString();
    if (typeForm && cpu)
        return t + QStringLiteral(", ") + c + x + kk;
    if (typeForm)
        return t + kk;
    if (cpu)
        return c + kk;
    return comment ? k : QString();
}

QString SettingSuffix()
{
    const QString a =
        DriveSettingText(QStringLiteral("AUL"), QStringLiteral("AUL_Val"), true, QStringLiteral("AUL=Inhibited"));
    const QString u = DriveSettingText(QStringLiteral("TimeUnit"), QStringLiteral("TimeUnit_Val"), false,
                                  QStringLiteral("F519=Inhibited"));
    QString x;
    if (!a.isEmpty())
        x += QStringLiteral(", ") + a;
    if (!u.isEmpty())
        x += QStringLiteral(", ") + u;
    return x;
}

QString ParameterReportHeader(const PageSetupState &setup)
{
    const inverter &inv = Model.CurrentInverter;
    const QString k = setup.CommentPrint ? CutComment(setup.Comment, kCommentMaxLength) : QString();
    // Composed only when both parts are printed, the one case in which ComposeHeaderLine uses the
    // suffix.
    const QString x = setup.TypeFormPrint && setup.CpuPrint ? SettingSuffix() : QString();
    return ComposeHeaderLine(inv.TypeForm + inv.CapaForm, inv.CpuVer, x, k, setup.TypeFormPrint, setup.CpuPrint,
                             setup.CommentPrint);
}

QStringList ReportCaptions()
{
    // The order must follow RepCol, not the message numbers: 25 stands before 24 because the set
    // value's column comes first.
    return {LangMessageByKey(21, QStringLiteral("Title")),      LangMessageByKey(22, QStringLiteral("Comm. No.")),
            LangMessageByKey(23, QStringLiteral("Function")),   LangMessageByKey(25, QStringLiteral("Set Val.")),
            LangMessageByKey(24, QStringLiteral("Default")),    LangMessageByKey(26, QStringLiteral("Low limit.")),
            LangMessageByKey(27, QStringLiteral("Up limit.")),  LangMessageByKey(28, QStringLiteral("Unit")),
            LangMessageByKey(29, QStringLiteral("Notes"))};
}

QString ReportNoFitNotice()
{
    return LangText(QStringLiteral("Print"), QStringLiteral("NoFit"),
                    QStringLiteral("Printed at %1 pt: at the font size and margins chosen in Page Setup the "
                                   "table is wider than the page."));
}

// The result holds finished texts, so later changes to the model do not reach it. The print window
// prepares a second one and compares the two to notice a change.
ParameterReportContent PrepareParameterReport(const PageSetupState &setup, const ReportView &view,
                                              const QDateTime &stamp)
{
    ParameterReportContent c;
    c.header = ParameterReportHeader(setup);
    c.showDate = setup.DayPrint;
    c.showTime = setup.TimePrint;
    c.showPageNo = setup.PageNoPrint;
    c.shipment = QVLOption.ParaShipment.Checked();
    c.stamp = stamp;
    c.captions = ReportCaptions();
    c.noFitNotice = ReportNoFitNotice();
    for (int i : PrintableParameters(view))
        c.rows.append(ReportRow(i, view, setup.ClearValue));
    return c;
}

} // namespace qvl
