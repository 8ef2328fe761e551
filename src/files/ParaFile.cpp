/*
 * Turns the current parameter set into the lines of a text parameter file and takes such lines
 * back into the set. When reading, the first line decides the layout, the layout decides where
 * header and data lines stand, and the data lines are then stored inside one ParameterChange while
 * FileValueCheck remembers each row they touch. Once the change is committed, the check puts back
 * values that do not fit, and the refused values, skipped lines and rows outside their limits can
 * be reported in one box. The functions share Model, MainData and App, so their order matters:
 * rows are remembered before they are stored and checked after the rules have run.
 */
#include "files/ParaFile.h"

#include <QSet>

#include "model/AulTimeUnitValues.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/Language.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
#include "platform/MessageService.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

namespace {

const QString kZero = QStringLiteral("0");
const QString kOne = QStringLiteral("1");

// Only these six ASCII characters count as blanks; a no-break space, for example, stays in the
// field.
bool isCsvBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// The comment goes on one line of the file: a line break in it would shift
// every line after it.
QString commentLine(const QString &comment)
{
    if (comment.isEmpty())
        return NoCommentsText;
    QString line = comment;
    for (QChar &c : line)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return line;
}

// Undoes the placeholder that commentLine writes for an empty comment. A comment that is exactly
// the placeholder text therefore reads back as empty too.
QString commentFromLine(const QString &line)
{
    return line == NoCommentsText ? QString() : line;
}

bool readInt(const QString &text, int *value)
{
    return parseCellInt(text, value);
}

} // namespace

// Goes through the line once, with `quoted` telling whether commas and blanks are text. Blanks
// outside quotes are dropped, also in the middle of a field. For example, F001, "a, b" ,1 gives
// the three fields F001 and a, b and 1.
void SplitCsvLine(const QString &line, QStringList &fields)
{
    fields.clear();
    QString field;
    bool quoted = false;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            // The pair is tested before a single quote switches the state, so "a""b" gives a"b.
            // The extra ++i skips the second quote of the pair.
            if (i + 1 < n && line[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (quoted) {
            field += c;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
        } else if (!isCsvBlank(c)) {
            field += c;
        }
    }
    // The last field has no comma behind it and is added here, so an empty line gives one empty
    // field. A quote left open takes the rest of the line, commas included.
    fields.append(field);
}

QString CsvField(const QStringList &fields, int n)
{
    // `n` counts from 1. A field the line does not have reads as empty, so short lines need no
    // test of their own.
    return fields.value(n - 1);
}

int AskUnknownParameter(const QString &comNo)
{
    const QString text = Msg(67) + u'\n' + Msg(80) + u' ' + QuotedField(comNo) + QStringLiteral("\n\n") + Msg(81) + u'\n' +
                         Msg(82);
    // Whatever is not Ok counts as Cancel, so callers need to test for one answer only.
    return showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::OkCancel) == IdOk ? IdOk : IdCancel;
}

int AskValueNotNumber(const QString &comNo, const QString &value)
{
    const QString text = Msg(42) + u'\n' + Msg(73) + u' ' + QuotedField(comNo) + QStringLiteral(" = ") +
                         QuotedField(value) + QStringLiteral("\n\n") + Msg(81) + u'\n' + Msg(82);
    return showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::OkCancel) == IdOk ? IdOk : IdCancel;
}

QString QuotedField(const QString &text)
{
    // Keeps long file text from swelling a message box: 100 characters are shown as the first 60
    // and three dots.
    constexpr qsizetype kLineWorth = 60;
    if (text.size() <= kLineWorth)
        return text;
    return text.left(kLineWorth) + QStringLiteral("...");
}

QString ListedRows(const QStringList &rows)
{
    QStringList shown = rows.mid(0, kListedRows);
    // A list of exactly kListedRows rows gets no extra line; one row more gives "... and 1 more."
    if (rows.size() > kListedRows)
        shown << LangText(QStringLiteral("Main"), QStringLiteral("MoreRows"), QStringLiteral("... and %1 more."))
                     .arg(rows.size() - kListedRows);
    return shown.join(u'\n');
}

// Remembers a row as it is before the file's value goes in. It must run before StoreValue, or the
// file's own value would be kept as the one to go back to.
void FileValueCheck::take(int index, const QString &fileText)
{
    TParameters *p = Model.Parameters;
    if (!p)
        return;
    // When the file gives a number twice, the cells kept the first time stay, since by now the row
    // holds the file's earlier value. Only the text for the report follows the later line.
    const qsizetype at = m_at.value(index, -1);
    if (at >= 0) {
        m_rows[at].fileText = fileText;
        return;
    }
    Kept kept{index, fileText, p->UPara.Row(index + 1), p->ParaDat.Row(index + 1), QString()};
    // The snapshot may be shorter than the table; the kept mark is then an empty string.
    if (static_cast<size_t>(index + 1) < p->BlindSnapshot.size())
        kept.blindSnapshot = p->BlindSnapshot[static_cast<size_t>(index + 1)];
    // The size before the append is the place the new entry will take.
    m_at.insert(index, m_rows.size());
    m_rows.append(kept);
}

QStringList FileValueCheck::refuseOutOfRange()
{
    QStringList refused;
    TParameters *p = Model.Parameters;
    if (!p)
        return refused;
    // Putting back a setting can move the limits of other rows, so passes go on until one refuses
    // nothing new. A row is refused once at most, which bounds the passes at the number of rows
    // plus one.
    for (bool again = true; again;) {
        again = false;
        // The values put back pass the value store: a setting among them
        // takes its rules back, and the values taken stay as the file gave them.
        ParameterChange change;
        for (Kept &k : m_rows) {
            const QString now = p->UPara.Cells(UP::Value, k.index + 1);
            qint64 value = 0;
            // A value that cannot be read as a number cannot be tested against limits and stays. A
            // row refused in an earlier pass is not judged again, which keeps the loop finite.
            if (k.refused || !ParseRawValue(now, &value) || CheckRowValue(k.index, value) == RowValueFault::None) {
                StoreValue(k.index, now);
                continue;
            }
            k.refused = again = true;
            const QString comNo = p->ParaDat.Cells(PD::ComNo, k.index + 1);
            // The value the row had means what it did under the definition
            // it had; under the one the file's settings gave it, the row
            // takes what they give it.
            QString back = k.cells.value(UP::Value);
            qint64 old = 0;
            // The old value returns only if the definition is unchanged, the value reads as a
            // number and it fits the limits now in effect. If a row held 500 and the file's
            // settings lowered its limit to 400, it gets the shipment value instead.
            if (p->ParaDat.Row(k.index + 1) != k.definition || !ParseRawValue(back, &old) ||
                CheckRowValue(k.index, old) != RowValueFault::None)
                back = GetShipmentValue(comNo);
            StoreValue(k.index, back);
            // Its marks as before; its limits stay those of its definition.
            for (int c = 0; c < UP::ColumnCount && c < k.cells.size(); ++c)
                if (c != UP::Value && c != UP::HValue && c != UP::LValue)
                    p->UPara.Cells(c, k.index + 1) = k.cells[c];
            // Worked out after the old marks are copied back, because `back` may be a shipment
            // value to which the old changed mark does not apply.
            double number = 0;
            if (parseCellNumber(back, &number))
                UpdateChangedFlag(comNo, number);
            if (static_cast<size_t>(k.index + 1) < p->BlindSnapshot.size())
                p->BlindSnapshot[static_cast<size_t>(k.index + 1)] = k.blindSnapshot;
        }
    }
    // Listed only after the last pass, in the order in which the file first named the rows, and
    // with the file's text rather than the value now in the row.
    for (const Kept &k : std::as_const(m_rows))
        if (k.refused)
            refused << p->ParaDat.Cells(PD::ComNo, k.index + 1) + QStringLiteral(" = ") + QuotedField(k.fileText);
    return refused;
}

QString RowOutsideLimits(int index)
{
    TParameters *p = Model.Parameters;
    qint64 value = 0;
    if (!p || index < 0 || index > Model.ParaLastIndex ||
        !ParseRawValue(p->UPara.Cells(UP::Value, index + 1).trimmed(), &value) ||
        CheckRowValue(index, value) == RowValueFault::None)
        return QString();
    // The divisor from raw to displayed value: raw 1234 with a Mul of 10 is formatted from 123.4.
    // An unreadable or zero Mul counts as 1, which avoids a division by zero.
    int mul = 1;
    if (!parseCellInt(p->ParaDat.Cells(PD::Mul, index + 1), &mul) || mul == 0)
        mul = 1;
    // The limits in effect now, as far as the row can hold them.
    const RowLimits limits = EffectiveLimits(index);
    const RowSize size = RowSizeOf(index);
    // Text that is not a number is shown as it stands, without the divisor.
    const auto shown = [index, mul](const QString &raw) {
        double v = 0;
        return parseCellNumber(raw, &v) ? FormatParaValue(index, v / mul).trimmed() : raw;
    };
    // A side without a limit shows the end of what the row's size can hold, so the range in the
    // message always has two ends.
    const auto held = [&](const std::optional<double> &limit, qint64 end) {
        // (+ 0.0: a limit of minus 0 reads 0)
        return shown(limit ? HeldLimitText(index, QString::number(*limit + 0.0, 'f', 0)) : QString::number(end));
    };
    // One arg call with all the texts fills the places together, so a percent sign in a value is
    // not taken for a further place.
    return QStringLiteral("%1 = %2  (%3 .. %4)")
        .arg(p->ParaDat.Cells(PD::ComNo, index + 1), shown(QString::number(value)), held(limits.low, size.lowest),
             held(limits.high, size.highest));
}

QStringList RowsOutsideLimits()
{
    QStringList rows;
    // The test for a loaded set is part of the loop condition, so without one the list is simply
    // empty.
    for (int i = 0; Model.Parameters && i <= Model.ParaLastIndex; ++i)
        if (const QString line = RowOutsideLimits(i); !line.isEmpty())
            rows << line;
    return rows;
}

QString ValuesOutsideText()
{
    return LangText(QStringLiteral("Main"), QStringLiteral("ValuesOutside"),
                    QStringLiteral("These parameters now lie outside their limits; they are not written "
                                   "to the drive until they are corrected:"));
}

void ReportRefusedValues(const QString &path, const QStringList &refused, const QStringList &notes,
                         const QString &ruleText)
{
    // Taken from the whole set as it stands now. It therefore also finds rows the file did not
    // name but whose limits a loaded setting has moved, and it is meaningful only once the load is
    // finished.
    const QStringList outside = RowsOutsideLimits();
    if (refused.isEmpty() && outside.isEmpty() && notes.isEmpty() && ruleText.isEmpty())
        return;
    QString text = path;
    if (!ruleText.isEmpty())
        text += QStringLiteral("\n\n") + ruleText + u'\n';
    if (!notes.isEmpty())
        text += QStringLiteral("\n\n") +
                LangText(QStringLiteral("Main"), QStringLiteral("LinesNotTaken"),
                         QStringLiteral("These lines of the file were not read as they stand:")) +
                u'\n' + ListedRows(notes) + u'\n';
    if (!refused.isEmpty())
        text += u'\n' + Msg(41) + u'\n' +
                LangText(QStringLiteral("Main"), QStringLiteral("ValuesRefused"),
                         QStringLiteral("These values lie outside the size or the limits of their parameters "
                                        "and were not taken:")) +
                u'\n' + ListedRows(refused);
    // The refused part ends without a line break while the parts before it end with one, hence two
    // breaks after it and otherwise one.
    if (!outside.isEmpty())
        text += (refused.isEmpty() ? QStringLiteral("\n") : QStringLiteral("\n\n")) + ValuesOutsideText() + u'\n' +
                ListedRows(outside);
    showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::Ok);
}

QStringList ParaFileLines(const QString &comment, bool blindView, bool everyRow)
{
    // A setting changed outside the value store is not written.
    VerifyRuleTriggers();
    const inverter &inv = Model.CurrentInverter;
    // These lists are shared working space: whatever a caller had in them is lost when the lines
    // are built.
    MainData.ParaNoList.clear();
    MainData.ParaValueList.clear();
    GetXmlTypePara(inv.TypeForm, inv.CpuVer, inv.CapaForm, 2);
    QSet<QString> identification;
    // Folded to one case, as is the number looked up below, so the spelling of a number does not
    // decide whether its row is written.
    for (const QString &no : std::as_const(MainData.ParaNoList))
        identification.insert(no.toCaseFolded());

    QStringList lines;
    lines.reserve(8 + Model.ParaLastIndex + 1);
    lines << QStringLiteral("###") << inv.TypeForm << inv.CapaForm << inv.CpuVer << App.LanguageName
          << commentLine(comment) << (blindView ? kOne : kZero);

    // Without a set the result is still a whole header of eight lines, with a blind count of 0 and
    // no data lines.
    if (!Model.Parameters) {
        lines << kZero;
        return lines;
    }
    const StringGrid &pd = Model.Parameters->ParaDat;
    const StringGrid &up = Model.Parameters->UPara;
    // `everyRow` overrides the user's option to save changed parameters only.
    const bool changedOnly = QVLOption.SaveNotChgPara.Checked() && !everyRow;
    auto passesSaveRule = [&](int row) { return !changedOnly || up.Cells(UP::ChangeIndex, row) == kOne; };

    int blindCount = 0;
    // Counted in a loop of its own because the count belongs to the header and has to stand before
    // the first data line.
    for (int i = 0; i <= Model.DispLastIndex; ++i)
        if (passesSaveRule(i + 1) && up.Cells(UP::BlindIndex, i + 1) == kOne)
            ++blindCount;
    lines << QString::number(blindCount);

    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        const int row = i + 1;
        const QString &comNo = pd.Cells(PD::ComNo, row);
        // Identification rows are written even when only changed parameters are saved and they are
        // unchanged.
        if (!identification.contains(comNo.toCaseFolded()) && !passesSaveRule(row))
            continue;
        // The file's mark is the reverse of the grid's: a blind row (1 in the grid) is written as
        // 0, a visible one as 1. LoadParaDataLines turns it round again.
        const QString blindMark = up.Cells(UP::BlindIndex, row) == kOne ? kZero : kOne;
        lines << comNo + u',' + up.Cells(UP::Value, row) + u',' + up.Cells(UP::SelectIndex, row) + u',' + blindMark;
    }
    return lines;
}

FileWriteResult SaveParaFile(const QString &path, const QString &comment, bool blindView, bool everyRow)
{
    FileWriteResult result;
    // ParaFileLines would give a bare header here, so the test comes first and no file without
    // values is written.
    if (!Model.Parameters) {
        result.error = QStringLiteral("No parameter set is loaded.");
        return result;
    }
    const QStringList lines = ParaFileLines(comment, blindView, everyRow);
    result.ok = writeTextLines(path, lines, TextEncoding::Auto, &result.error);
    if (result.ok)
        result.error.clear();
    return result;
}

ParaFileLayout ParaFileLayoutOf(const QStringList &lines)
{
    // The marker must match exactly, so "###" with a blank behind it is Unknown. An empty list of
    // lines reads as an empty marker and is Unknown as well.
    const QString first = lines.value(0);
    if (first == QLatin1String("###"))
        return ParaFileLayout::ThreeHash;
    if (first == QLatin1String("##"))
        return ParaFileLayout::TwoHash;
    if (first == QLatin1String("#"))
        return ParaFileLayout::OneHash;
    return ParaFileLayout::Unknown;
}

ParaFileHeader ReadParaFileHeader(const QStringList &lines)
{
    ParaFileHeader h;
    h.layout = ParaFileLayoutOf(lines);
    const auto line = [&lines](int n) { return LineToRead(lines.value(n)); };
    auto blindLines = [&](int viewLine, int countLine) {
        int view = 0;
        int count = 0;
        // Both numbers are read before either is taken, so a bad count does not leave a view value
        // behind.
        if (!readInt(lines.value(viewLine), &view) || !readInt(lines.value(countLine), &count)) {
            h.error = QStringLiteral("The blind lines %1 and %2 must be whole numbers.").arg(viewLine).arg(countLine);
            return;
        }
        h.blindView = view;
        h.blindCount = count;
    };
    switch (h.layout) {
    case ParaFileLayout::ThreeHash:
        h.typeForm = line(1);
        h.capaForm = line(2);
        h.cpuVer = line(3);
        h.comment = commentFromLine(line(5));
        blindLines(6, 7);
        // Set even when the blind lines could not be read, so `error` has to be looked at before
        // the data lines are used.
        h.firstDataLine = 8;
        break;
    case ParaFileLayout::TwoHash:
        h.typeForm = line(1);
        h.capaForm = line(2);
        h.comment = commentFromLine(line(3));
        blindLines(4, 5);
        h.firstDataLine = 6;
        break;
    // Neither CPU version nor blind lines here: the data follows the comment directly and the
    // blind fields keep their initial values.
    case ParaFileLayout::OneHash:
        h.typeForm = line(1);
        h.capaForm = line(2);
        h.comment = commentFromLine(line(3));
        h.firstDataLine = 4;
        break;
    case ParaFileLayout::Unknown:
        h.error = QStringLiteral("The file is not a parameter file.");
        break;
    }
    return h;
}

QStringList RepeatedNumberNotes(const QList<std::pair<QString, int>> &numbers, bool firstTaken)
{
    // The hash has no order of its own; this list keeps the numbers as they first appear and in
    // their first spelling.
    QList<QString> order;
    QHash<QString, QList<int>> lines;
    for (const auto &[number, line] : numbers) {
        const QString key = number.toCaseFolded();
        if (!lines.contains(key))
            order.append(number);
        lines[key].append(line);
    }
    QStringList notes;
    for (const QString &number : std::as_const(order)) {
        const QList<int> &at = lines[number.toCaseFolded()];
        if (at.size() < 2)
            continue;
        QStringList shown;
        for (int line : at)
            shown << QString::number(line);
        notes << LangText(QStringLiteral("Main"), QStringLiteral("NumberRepeated"),
                          QStringLiteral("%1: given in lines %2; line %3 is taken"))
                     .arg(QuotedField(number), shown.join(QStringLiteral(", ")),
                          QString::number(firstTaken ? at.first() : at.last()));
    }
    return notes;
}

QStringList ParaDataLines(const QStringList &lines, int firstLine, bool endAtDollar, QStringList *notes)
{
    QStringList data;
    QList<std::pair<QString, int>> numbers;
    QStringList fields;
    // A negative start counts as the first line.
    const qsizetype first = qMax(firstLine, 0);
    qsizetype i = first;
    // Only lines that are taken count towards the limit; empty and overlong ones do not use it up.
    for (; i < lines.size() && data.size() < kMaxDataLines; ++i) {
        const QString &line = lines[i];
        if (endAtDollar && line == QLatin1String("$"))
            return data;
        if (line.trimmed().isEmpty())
            continue;
        // Tested before the line is split, so an overlong line reaches neither the data nor the
        // list of numbers.
        if (line.size() > kMaxLineLength) {
            if (notes)
                *notes << LangText(QStringLiteral("Main"), QStringLiteral("LineTooLong"),
                                   QStringLiteral("line %1: longer than %2 characters, not read: %3"))
                              .arg(i + 1)
                              .arg(kMaxLineLength)
                              .arg(QuotedField(line.simplified()));
            continue;
        }
        data.append(line);
        SplitCsvLine(line, fields);
        // Counted from 1, as a text editor shows it, while the header positions count from 0.
        numbers.append({CsvField(fields, 1), static_cast<int>(i + 1)});
    }
    if (notes) {
        // What lies beyond the last data line taken, empty lines aside.
        qsizetype last = lines.size() - 1;
        // If the loop ran to the end of the file, `last` is already below `i` and no note about
        // remaining lines is made.
        while (last >= i && lines[last].trimmed().isEmpty())
            --last;
        if (endAtDollar)
            for (qsizetype k = i; k <= last; ++k)
                if (lines[k] == QLatin1String("$")) {
                    last = k - 1;
                    break;
                }
        if (last >= i)
            *notes << LangText(QStringLiteral("Main"), QStringLiteral("LinesBeyond"),
                               QStringLiteral("lines %1 to %2: beyond the %3 data lines a file holds, not read"))
                          .arg(i + 1)
                          .arg(last + 1)
                          .arg(kMaxDataLines);
        *notes << RepeatedNumberNotes(numbers, false);
    }
    return data;
}

bool ResetToShipmentValues(const QStringList &keepNumbers)
{
    TParameters *p = Model.Parameters;
    if (!p)
        return false;
    const StringGrid &pd = p->ParaDat;
    StringGrid &up = p->UPara;
    bool complete = true;
    // Shipment values: where the settings of the set change, their rules
    // give the shipment values of the new settings.
    ParameterChange change;
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        const int row = i + 1;
        // The numbers to keep are compared exactly, with regard to case.
        if (keepNumbers.contains(pd.Cells(PD::ComNo, row)))
            continue;
        int dIndex = 0;
        QString shipment;
        // With a DIndex of 0 the row carries its shipment value itself in Default. For any other
        // or unreadable DIndex the value is looked up by number.
        if (readInt(pd.Cells(PD::DIndex, row), &dIndex) && dIndex == 0)
            shipment = pd.Cells(PD::Default, row);
        else
            shipment = GetShipmentValue(pd.Cells(PD::ComNo, row));
        double number = 0;
        // A row without a numeric shipment value keeps its value and its marks. The remaining rows
        // are still reset, and the caller learns of it through the false result.
        if (!parseCellNumber(shipment, &number)) {
            complete = false;
            continue;
        }
        StoreValue(i, shipment, ValueOrigin::Shipment);
        up.Cells(UP::ChangeIndex, row) = kZero;
        up.Cells(UP::BlindIndex, row) = kZero;
        // A value replaced: no longer one that a transfer failed to read.
        up.Cells(UP::CommErrIndex, row) = kZero;
        if (static_cast<size_t>(row) < p->BlindSnapshot.size())
            p->BlindSnapshot[static_cast<size_t>(row)] = kZero;
    }
    return complete;
}

ParaLoadResult LoadParaDataLines(const QStringList &dataLines, const ParaLoadOptions &options)
{
    ParaLoadResult result;
    if (!Model.Parameters)
        return result;
    StringGrid &up = Model.Parameters->UPara;
    // Capacity numbers are compared in one case, whereas `skipNumbers` must match the file's
    // spelling exactly.
    QSet<QString> capacity;
    for (const QString &no : options.skipCapacityNumbers)
        capacity.insert(no.toCaseFolded());

    // One change of values: the rules of the settings the lines give apply
    // once, to the values they finally hold, and keep the lines' own values.
    ParameterChange change;
    // Runs before the check takes any row, so a value refused later falls back to the shipment
    // value, not to the one held before the load.
    if (options.resetToShipment)
        ResetToShipmentValues(options.skipNumbers);
    FileValueCheck check;
    QStringList fields;
    for (const QString &line : dataLines) {
        SplitCsvLine(line, fields);
        const QString comNo = CsvField(fields, 1);
        if (options.skipNumbers.contains(comNo) || capacity.contains(comNo.toCaseFolded()))
            continue;
        const int index = FindParameterIndex(comNo);
        if (index < 0) {
            // Ok leaves out this line only. Cancel ends the load at once, before the check of
            // limits, so `refused` stays empty and `loaded` counts the lines taken so far.
            if (AskUnknownParameter(comNo) == IdOk)
                continue;
            result.cancelled = true;
            return result;
        }
        const QString text = CsvField(fields, 2);
        qint64 number = 0;
        if (!ParseRawValue(text, &number)) {
            if (AskValueNotNumber(comNo, text) == IdOk)
                continue;
            result.cancelled = true;
            return result;
        }
        // The stored text is the plain decimal form of the number, not the file's spelling.
        QString value = QString::number(number);
        if (!options.aulComNo.isEmpty() && comNo == options.aulComNo) {
            QString substitute;
            // Only a return of 1 replaces the value; otherwise the file's own value is stored.
            if (GetAulVal(comNo, value, &substitute) == 1)
                value = substitute;
        }
        const int row = index + 1;
        // Given the text of the file, not the substitute, so that a report shows what the user can
        // find in the file.
        check.take(index, text);
        StoreValue(index, value);
        const QString select = CsvField(fields, 3);
        // A line without a third field counts as not selected.
        up.Cells(UP::SelectIndex, row) = select.isEmpty() ? kZero : select;
        // With a blind count below 1 every loaded row is visible, whatever its fourth field says.
        // From 1 up, only a "1" there makes the row visible, so a missing fourth field makes it
        // blind.
        up.Cells(UP::BlindIndex, row) = options.blindCount < 1 || CsvField(fields, 4) == kOne ? kZero : kOne;
        double stored = 0;
        if (parseCellNumber(value, &stored))
            UpdateChangedFlag(comNo, stored);
        ClearValueMarks(index);
        ++result.loaded;
    }
    // The limits are those of the settings the file gave.
    change.commit();
    result.refused = check.refuseOutOfRange();
    // Refused rows were counted when they were stored: 50 lines with different numbers, 2 of them
    // refused, leave 48.
    result.loaded -= static_cast<int>(result.refused.size());
    return result;
}

} // namespace qvl
