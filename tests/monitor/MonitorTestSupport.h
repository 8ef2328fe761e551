/*
 * Puts the global Model into a known state for tests that look up monitor items. Constructing a
 * MonitorFolder writes the type's Info.ini, selects the type and then fills the parameter table,
 * in that order. A test can later swap the rows with setTable, which needs no object because it
 * works on the shared Model; the change is therefore seen by all code that reads Model.
 */
#pragma once
// A program folder for the monitoring tests: the English language file, the
// message list, a small parameter table with the monitor items of the
// made-up type MX10 (tests/fixtures/monitor) and that type selected.

#include <QFile>
#include <QString>

#include "model/Datas.h"
#include "model/TypeTestSupport.h"
#include "state/AppState.h"

namespace qvl::test {

struct TableRow {
    const char *comNo;
    const char *byteSize;
    const char *low;
    const char *mul;
    const char *value;
};

class MonitorFolder {
public:
    MonitorFolder()
    {
        model.write(QStringLiteral("dat/MX10_V100/Info.ini"), readFixture(QStringLiteral("MX10/Info.ini")));
        model.select(QStringLiteral("MX10_V100"), QStringLiteral("MX10"), QStringLiteral("V100"),
                     QStringLiteral("4.0"));
        // Filled after the type is selected, so that these rows are the ones left in the table.
        setTable({{"FD00", "2", "0", "100", "0"},
                  {"FD01", "2", "0", "1", "0"},
                  {"FD03", "2", "-32768", "10", "0"},
                  {"FD05", "4", "0", "10", "0"},
                  {"FA10", "2", "0", "1", "0"},
                  {"FA11", "2", "0", "1", "0"},
                  {"FE70", "2", "0", "10", "52"}});
    }

    static QByteArray readFixture(const QString &relative)
    {
        QFile f(QStringLiteral(QVL_FIXTURES_DIR "/monitor/") + relative);
        // A fixture that cannot be opened gives an empty array, not a failure here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Replaces the parameter table with these rows.
    static void setTable(const QList<TableRow> &rows)
    {
        TParameters *p = Model.Parameters;
        // Row 0 is left alone, since parameters start at row 1. One row more than needed is
        // cleared: seven rows clear 1 to 8, which leaves a blank row after the last.
        for (int r = 1; r <= rows.size() + 1; ++r)
            for (int c = 0; c < PD::ColumnCount; ++c)
                p->ParaDat.Cells(c, r).clear();
        for (int i = 0; i < rows.size(); ++i) {
            const TableRow &t = rows[i];
            p->ParaDat.Cells(PD::ComNo, i + 1) = QString::fromLatin1(t.comNo);
            p->ParaDat.Cells(PD::Byte, i + 1) = QString::fromLatin1(t.byteSize);
            p->ParaDat.Cells(PD::Low, i + 1) = QString::fromLatin1(t.low);
            p->ParaDat.Cells(PD::Mul, i + 1) = QString::fromLatin1(t.mul);
            p->UPara.Cells(UP::Value, i + 1) = QString::fromLatin1(t.value);
        }
        // The index counts from 0 while the table rows count from 1: seven rows give 6, and an
        // empty list gives -1.
        Model.ParaLastIndex = static_cast<int>(rows.size()) - 1;
        // Comes last, when the cells and the last index already describe the new rows.
        RebuildComNoList();
    }

    QString programIni() const { return model.path(QStringLiteral("QARVELT.ini")); }

    ModelFolder model;
};

} // namespace qvl::test
