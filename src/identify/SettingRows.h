#pragma once
// A setting and the rows it governs reach the drive together. The time unit
// (0519) decides what the raw values of the times mean, the multi-rating
// (0311) those of the carrier frequency and the stall levels: once the drive
// holds a setting that it did not hold before, its rows of that setting still
// hold the raw values of the previous one and mean something else (a ramp
// ten times faster, a carrier above the new rating's limit). So whoever
// writes such a setting to the drive (the check of the settings before a
// command, a whole or selected export) writes at once after it, in the same
// step, every row the setting governs (RuleGovernedRows) that may be written,
// with the table's value, whatever the access level; nothing the user can
// stop comes between the setting and its rows.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qvl {

// A governed row that was not written, with why.
struct GovernedRowFailure {
    int index = -1;
    QString reason;
    // The request whose answer did not come (0: none), for its late answer.
    quint64 request = 0;
};

// What the step did with the rows of one setting.
struct SettingRowsWrite {
    QString setting; // the setting's number
    QList<int> written;
    QList<GovernedRowFailure> failed;
    // The link was lost, or the drive kept answering after the time-out
    // (`lateText` says how late): the step stopped, and the rows it did not
    // reach are among `failed`.
    bool linkLost = false;
    QString lateText;
    bool stopped() const { return linkLost || !lateText.isEmpty(); }
};

// Writes every row that setting `comNo` governs and that may be written
// (not write-protected), in table order, with the table's value: one
// exchange each, the command `command` ("W" or "P"; "P" for a RAM row), the
// echo checked. A value the row cannot hold, or a request the link cannot
// carry whole, is not sent and is named. Rows beyond the user range are
// written with the transfer guard's access value: unless `guardOpen` (the
// caller wrote it already), it is written before the first of them and the
// release value after the last, outside maintenance mode. Each row written
// loses its failed mark; each row not written gets it.
SettingRowsWrite WriteSettingRows(const QString &comNo, const QString &command, bool guardOpen = false);

// "0519 (0.01 s)": a setting by its number and the name of the table's value.
QString SettingWithValue(const QString &comNo);

// "0519 (0.01 s) written: 0009, 0010 written with it, as the table shows
// them" for the settings `settings` (numbers) and the rows `written`; rows
// the user does not see at this access level are not named. Empty when no
// row is named.
QString SettingRowsWrittenText(const QStringList &settings, const QList<int> &written);

// The lines of the governed rows that were not written (FailedRowLine with
// the reason, and how late an answer came when it came after all).
QStringList SettingRowsFailedLines(const QList<GovernedRowFailure> &failed);

// "The drive does not hold what the table shows: these parameters that
// 0519 (0.01 s) governs were not written:" for the settings `settings`.
QString SettingRowsFailedText(const QStringList &settings);

// Why a governed row was not written: the step did not reach it (the link
// was lost, or the drive answers late as `lateText` says).
QString NotReachedReason(const QString &lateText);

// Why a governed row was not written: the setting `comNo` that it depends
// on could not be written.
QString SettingFailedReason(const QString &comNo);

// The box after the step of the check: the rows written with the setting
// and, when some were not, those rows as the drive does not hold them.
void SettingRowsBox(const SettingRowsWrite &step);

// The box after a setting could not be written: the setting with the table's
// value, the reason, and that nothing it governs was written.
void SettingNotWrittenBox(const QString &comNo, const QString &reason);

} // namespace qvl
