// The print window follows the table it prints: while the preview is open,
// the user changes the set in the table window (a typed value, Undo, a
// setting whose rules reset rows, an import from the drive, a dropped file),
// and the preview, the printed PDF and the exported spreadsheet all show the
// table's present values, row for row, under the table's present header.

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

#include "TransferCommandsFixture.h"
#include "TransferUser.h"
#include "app/DroppedFileOpen.h"
#include "app/PrintCommands.h"
#include "platform/TextFile.h"
#include "print/PageSetup.h"
#include "print/PrintTestSupport.h"
#include "print/QVL_Print.h"
#include "print/QVL_PrintMon.h"
#include "print/QVL_PrintOp.h"
#include "table/ParaTable.h"

using namespace qvl;

namespace {

// The rows the changes below touch.
const QStringList kWatched = {"0001", "0009", "0010", "0300", "0311", "0519", "0601"};

QString words(const QString &text)
{
    return text.simplified();
}

class PrintFollowsTable : public test::TransferCommandsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start(false));
        InstallDroppedFileOpen(*main, *Parameter);
        main->ParameterEditorClick();
        ASSERT_TRUE(Parameter && Parameter->isVisible());
        CreatePrintWindows(*main);
        PageSetup.PrinterName = kPdfPrinter;
        PrintWindowA->ChoosePdfFile = [this] { return folder.file(QStringLiteral("out/printed%1").arg(++outputs)); };
        QDir().mkpath(folder.file("out"));
        PrintClick(*main);
        ASSERT_TRUE(PrintWindowA->isVisible());
        settle();
    }
    void TearDown() override
    {
        if (PrintWindowA && PrintWindowA->isVisible())
            PrintWindowA->close();
        TransferCommandsFixture::TearDown();
        PrintSetWindow = nullptr;
    }

    // The preview's preparation ends and what the changes left pending has run.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([] { return !PrintWindowA->preparing(); }, 30000))
            << "the preview is still being prepared";
        QCoreApplication::processEvents();
    }

    int gridRow(const QString &comNo) const { return test::GridRowOf(Parameter->Table, comNo); }
    // What the table window shows as the row's value.
    QString shown(const QString &comNo) const
    {
        const int r = gridRow(comNo);
        return r > 0 ? Parameter->Table.StringGrid1.Cells(GridCol::Value, r).trimmed() : QString();
    }
    // Types into the grid's value cell of a row and commits with Enter.
    void typeInto(const QString &comNo, const QString &keys)
    {
        const int r = gridRow(comNo);
        ASSERT_GT(r, 0) << comNo.toStdString();
        QTableView *grid = Parameter->StringGrid1;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(r - 1, GridCol::Value));
        QTest::keyClicks(grid, keys);
        QTest::keyClick(grid, Qt::Key_Return);
    }
    // Drops a file on the table window as the desktop does.
    void dropFile(const QString &path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Parameter, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Parameter, &dropped);
        QCoreApplication::processEvents();
    }

    // One record of the set: the header and, for each watched row, the
    // row's texts from its communication number on, as one line of words
    // (a printed function name may be cut short with an ellipsis: the
    // printed rows keep the texts from the value on).
    struct Record {
        QString header;
        QMap<QString, QString> rows;
    };
    // The texts of a preview row from the value on.
    static QString fromValueOn(const QString &row, const ReportCells &cells)
    {
        const QString name = words(cells[RepCol::ComNo] + u' ' + cells[RepCol::Name]);
        return row.startsWith(name) ? row.mid(name.size()).trimmed() : row;
    }

    // What the preview shows.
    Record previewRecord() const
    {
        Record r;
        const ParameterReportDocument *doc = PrintWindowA->document();
        if (!doc)
            return r;
        r.header = words(doc->content().header);
        for (const ReportCells &cells : doc->content().rows) {
            if (!kWatched.contains(cells[RepCol::ComNo]))
                continue;
            QStringList texts;
            for (int c = RepCol::ComNo; c < RepCol::Count; ++c)
                if (c != RepCol::Shipment || doc->content().shipment)
                    texts << cells[c];
            r.rows.insert(cells[RepCol::ComNo], words(texts.join(u' ')));
        }
        return r;
    }
    // Print, clicked: what the PDF holds.
    Record printedRecord()
    {
        const int n = outputs + 1;
        QTest::mouseClick(PrintWindowA->Button2, Qt::LeftButton);
        const QString text = test::pdfText(folder.file(QStringLiteral("out/printed%1.pdf").arg(n)));
        EXPECT_FALSE(text.isEmpty()) << "nothing was printed: " << folder.boxes.texts().join('|').toStdString();
        Record r;
        const QStringList lines = text.split(u'\n');
        r.header = words(lines.value(0));
        for (const QString &line : lines) {
            const QStringList w = line.simplified().split(u' ');
            for (qsizetype k = 0; k < qMin<qsizetype>(w.size(), 2); ++k)
                if (kWatched.contains(w[k]) && !r.rows.contains(w[k]))
                    r.rows.insert(w[k], w.mid(k).join(u' '));
        }
        return r;
    }
    // Excel Out, clicked: what the sheet holds.
    Record exportedRecord()
    {
        const QString path = folder.file(QStringLiteral("out/list%1.xlsx").arg(++outputs));
        folder.boxes.fileAnswers = {path};
        QTest::mouseClick(PrintWindowA->Button1, Qt::LeftButton);
        const QMap<int, QStringList> sheet = test::xlsxRows(path);
        EXPECT_FALSE(sheet.isEmpty()) << "nothing was exported: " << folder.boxes.texts().join('|').toStdString();
        Record r;
        r.header = words(sheet.value(1).value(0));
        for (auto it = sheet.begin(); it != sheet.end(); ++it) {
            if (it.key() < 3 || !kWatched.contains(it.value().value(1)))
                continue;
            r.rows.insert(it.value().value(1), words(it.value().mid(1).join(u' ')));
        }
        return r;
    }

    int outputs = 0;
};

TEST_F(PrintFollowsTable, PreviewPrintAndExportHoldThePresentTableAfterEachChange)
{
    QAction *undo = Parameter->Table.PopUndo;
    const QString qvl = folder.file("sets/dropped.qvl");
    QDir().mkpath(folder.file("sets"));
    ASSERT_TRUE(writeTextLines(qvl, {"###", "KX120", "-0.4", "V101", "English", "From a file", "0", "0",
                                     "0009,777", "0001,3"}));
    struct Change {
        const char *what;
        std::function<void()> act;
        const char *comNo; // a row the change moves...
        const char *shown; // ...and what the table shows there afterwards
        const char *setting; // what the header says of the time unit
    };
    const Change changes[] = {
        {"0009 typed as 1234.5", [&] { typeInto("0009", "1234.5"); }, "0009", "1234.5", "0.1 s"},
        {"Undo", [&] { undo->trigger(); }, "0009", "10.0", "0.1 s"},
        {"0519 typed as 2: its rules reset rows", [&] { typeInto("0519", "2"); }, "0009", "10.00", "0.01 s"},
        {"0311 typed as 3: its rules reset rows", [&] { typeInto("0311", "3"); }, "0300", "2.5", "0.01 s"},
        {"an import from the drive",
         [&] {
             // The drive has the table's settings: no question comes first.
             drive->setValue(0x0519, 2);
             drive->setValue(0x0311, 3);
             drive->setValue(0x0009, 4321);
             drive->setValue(0x0001, 2);
             test::UserAtTheWindows user;
             main->DownLoadClick();
             EXPECT_EQ(user.runs, 1);
         },
         "0009", "43.21", "0.01 s"},
        {"a file dropped on the table", [&] { dropFile(qvl); }, "0009", "77.7", "0.1 s"},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        folder.boxes.clear();
        c.act();
        ASSERT_TRUE(PrintWindowA->isVisible());
        settle();
        ASSERT_EQ(shown(c.comNo), c.shown) << folder.boxes.texts().join('|').toStdString();

        const Record preview = previewRecord();
        EXPECT_TRUE(preview.header.contains(c.setting)) << preview.header.toStdString();
        const QStringList row = preview.rows.value(c.comNo).split(u' ');
        ASSERT_GE(row.size(), 2) << c.comNo;
        // The value column holds what the table shows.
        EXPECT_TRUE(row.contains(c.shown)) << preview.rows.value(c.comNo).toStdString();
        EXPECT_EQ(preview.rows.keys(), kWatched);

        const Record printed = printedRecord();
        EXPECT_TRUE(printed.header.startsWith(preview.header)) << printed.header.toStdString();
        EXPECT_EQ(printed.rows.keys(), kWatched);
        for (const ReportCells &cells : PrintWindowA->document()->content().rows) {
            const QString &comNo = cells[RepCol::ComNo];
            if (!kWatched.contains(comNo))
                continue;
            const QString line = printed.rows.value(comNo);
            EXPECT_TRUE(line.startsWith(comNo + u' ') &&
                        line.endsWith(u' ' + fromValueOn(preview.rows.value(comNo), cells)))
                << "printed: " << line.toStdString() << "\npreviewed: " << preview.rows.value(comNo).toStdString();
        }
        // Printing leaves the preview on the same set.
        settle();
        EXPECT_EQ(previewRecord().rows, preview.rows);

        const Record exported = exportedRecord();
        EXPECT_EQ(exported.header, preview.header);
        EXPECT_EQ(exported.rows, preview.rows);
    }
}

} // namespace
