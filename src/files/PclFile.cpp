/*
 * Reads a short value list from disk, checks it against the current drive type and puts its values
 * into the current parameter set. PclFileRead runs the steps in order, and a failed read or check
 * returns with `read` still false. The merge first parses and asks about each line, then stores,
 * so a stop has nothing to undo. PclMergeLines does not run PclCheck, so whoever calls it directly
 * has to do so first.
 */
#include "files/PclFile.h"

#include <QList>

#include "files/ParaFile.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/TypeXmlFile.h"
#include "model/ValueHelpers.h"
#include "model/ValueStore.h"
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

} // namespace

QString PclTypeBase(const QStringList &lines)
{
    // QStringList::value gives an empty string past the end, so an empty file yields an empty
    // base.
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
    // The base may stand anywhere within the type form, but letter case counts here, unlike in the
    // lookups above.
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

    // Every line is checked before any value is stored, so that a Cancel
    // leaves the set exactly as it was.
    struct Change {
        int index;
        QString comNo;
        QString text; // as the list gives it
        qint64 value;
    };
    QList<Change> changes;
    QStringList fields;
    for (const QString &line : ParaDataLines(lines, kPclFirstDataLine, true, &result.notes)) {
        SplitCsvLine(line, fields);
        const QString comNo = CsvField(fields, 1);
        const QString text = CsvField(fields, 2);
        const int index = FindParameterIndex(comNo);
        int answer = IdOk;
        qint64 value = 0;
        // An OK to a question leaves `answer` at IdOk too, so this flag is what keeps the skipped
        // line out of `changes`.
        bool usable = false;
        if (index < 0)
            answer = AskUnknownParameter(comNo);
        else if (!ParseRawValue(text, &value))
            answer = AskValueNotNumber(comNo, text);
        else
            usable = true;
        if (answer != IdOk) {
            result.cancelled = true;
            return result;
        }
        if (usable)
            changes.append({index, comNo, text, value});
    }

    // The values go in together and are checked together: a limit that
    // refers to another parameter of the list is judged by the list's value.
    ParameterChange change;
    FileValueCheck check;
    for (const Change &c : std::as_const(changes)) {
        check.take(c.index, c.text);
        // The store gets the parsed number written out in decimal; the list's own text goes only
        // to the check.
        StoreValue(c.index, QString::number(c.value));
        UpdateChangedFlag(c.comNo, static_cast<double>(c.value));
        ClearValueMarks(c.index);
    }
    // The commit comes before the range check, so that values are judged as they stand after the
    // whole change.
    result.ruleText = RuleResetText(change.commit());
    result.refused = check.refuseOutOfRange();
    // Counts lines, not distinct parameters: 5 changes with 1 refused give 4.
    result.merged = static_cast<int>(changes.size() - result.refused.size());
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
