#include "files/PclFile.h"

#include <QList>

#include "files/ParaFile.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/ValueHelpers.h"
#include "model/WaitCursor.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/TextFile.h"
#include "state/AppState.h"

namespace qvl {

namespace {

const QString kZero = QStringLiteral("0");

bool containsIgnoringCase(const QStringList &list, const QString &text)
{
    for (const QString &s : list)
        if (s.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void warn(const QString &text)
{
    showMessage(text, boxCaption(), MsgIcon::Warning, MsgButtons::Ok);
}

// 0 when the value lies within the parameter's effective limits, else the
// number of the message that refuses it. A limit that is not a number is
// not checked.
int rangeFault(const StringGrid &up, int row, qint64 value)
{
    if (!RawValueFits(value))
        return 41;
    double high = 0;
    double low = 0;
    if (parseCellNumber(up.Cells(UP::HValue, row), &high) && static_cast<double>(value) > high)
        return 41;
    if (parseCellNumber(up.Cells(UP::LValue, row), &low) && static_cast<double>(value) < low)
        return 41;
    return 0;
}

} // namespace

QString PclTypeBase(const QStringList &lines)
{
    QString base = lines.value(0);
    base.remove(u'-');
    return base;
}

bool PclCheck(const QStringList &lines)
{
    const QString base = PclTypeBase(lines);
    const QStringList languages = IniFile(App.ProgramIniPath).readSection(QStringLiteral("Language"));
    if (!containsIgnoringCase(MainData.I_TypeBase, base) || !containsIgnoringCase(languages, lines.value(1))) {
        warn(Model.InvalidInputMessage.isEmpty() ? Msg(67) : Model.InvalidInputMessage);
        return false;
    }
    if (!Model.CurrentInverter.TypeForm.contains(base, Qt::CaseSensitive)) {
        warn(Msg(9) + u'\n' + base + u' ' + Msg(86));
        return false;
    }
    return true;
}

PclMergeResult PclMergeLines(const QStringList &lines)
{
    PclMergeResult result;
    result.read = true;
    if (!Model.Parameters)
        return result;
    StringGrid &up = Model.Parameters->UPara;

    // Every line is checked before any value is stored, so that a Cancel
    // leaves the set exactly as it was.
    struct Change {
        int index;
        QString comNo;
        QString value;
    };
    QList<Change> changes;
    QStringList fields;
    for (const QString &line : ParaDataLines(lines, kPclFirstDataLine, true)) {
        SplitCsvLine(line, fields);
        const QString comNo = CsvField(fields, 1);
        const QString text = CsvField(fields, 2);
        const int index = FindParameterIndex(comNo);
        int answer = IdOk;
        qint64 value = 0;
        bool usable = false;
        if (index < 0)
            answer = AskUnknownParameter(comNo);
        else if (!ParseRawValue(text, &value))
            answer = AskRefusedValue(42, comNo, text);
        else if (const int fault = rangeFault(up, index + 1, value))
            answer = AskRefusedValue(fault, comNo, text);
        else
            usable = true;
        if (answer != IdOk) {
            result.cancelled = true;
            return result;
        }
        if (usable)
            changes.append({index, comNo, QString::number(value)});
    }

    for (const Change &c : std::as_const(changes)) {
        const int row = c.index + 1;
        up.Cells(UP::Value, row) = c.value;
        double number = 0;
        if (parseCellNumber(c.value, &number))
            UpdateChangedFlag(c.comNo, number);
        ClearValueMarks(c.index);
    }
    result.merged = static_cast<int>(changes.size());
    return result;
}

PclMergeResult PclFileRead(const QString &path)
{
    PclMergeResult result;
    QStringList lines;
    if (!readTextLines(path, &lines, &result.error)) {
        showMessage(path + QStringLiteral("\n\n") + result.error, boxCaption(), MsgIcon::Error, MsgButtons::Ok);
        return result;
    }
    if (!PclCheck(lines))
        return result;
    WaitCursor wait;
    return PclMergeLines(lines);
}

} // namespace qvl
