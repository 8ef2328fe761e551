// The parameter report on paper: the pages written as PDF carry the header,
// the captions, every listed row and the page numbers, page by page as the
// layout splits them.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "PrintTestSupport.h"
#include "print/PageSetup.h"
#include "print/ReportPainter.h"
#include "state/QVL_EnvOp.h"
#include "support/InterruptedSave.h"

using namespace qvl;
using qvl::test::PrintFolder;

namespace {

ReportView allRows()
{
    ReportView v;
    v.lastIndex = Model.DispLastIndex;
    return v;
}

const QDateTime kStamp(QDate(2026, 1, 5), QTime(9, 5, 7));

TEST(ReportOutput, PdfHoldsHeaderCaptionsRowsAndPageNumbers)
{
    PrintFolder f(150);
    PageSetupState s;
    s.CommentPrint = true;
    s.Comment = "Pump line 3";
    QVLOption.ParaShipment.init(true);
    ParameterReportDocument doc(PrepareParameterReport(s, allRows(), kStamp), s);
    ASSERT_GT(doc.pageCount(), 1);
    const QString path = f.path("report.pdf");
    QString error;
    ASSERT_TRUE(WriteParameterReportPdf(path, doc, &error)) << error.toStdString();

    const QStringList pages = qvl::test::pdfPages(qvl::test::pdfText(path));
    ASSERT_EQ(pages.size(), doc.pageCount());
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        const QString &page = pages[p];
        EXPECT_TRUE(page.contains("KX120-0.4, V101, Pump line 3"));
        EXPECT_TRUE(page.contains("2026/01/05"));
        EXPECT_TRUE(page.contains("09:05"));
        EXPECT_TRUE(page.contains("Comm. No."));
        EXPECT_TRUE(page.contains("Default"));
        EXPECT_TRUE(page.contains(QString("%1/%2").arg(p + 1).arg(doc.pageCount())));
    }
    // Every row once, on the page the layout puts it.
    const int perPage = doc.layout().rowsPerPage;
    for (int i = 0; i < 150; ++i) {
        const QString name = QString("Name %1").arg(i, 4, 16, QChar(u'0')).toUpper().replace("NAME", "Name");
        EXPECT_TRUE(pages[i / perPage].contains(name)) << name.toStdString();
    }
    EXPECT_TRUE(pages[0].contains("Changed"));
    QVLOption.ParaShipment.init(false);
}

// Three parameters of 32-bit limits (-2000000000 .. 2000000000) with set
// values at either end, as a drive type may hold them.
void wideLimits(int rows)
{
    TParameters *p = Model.Parameters;
    for (int i = 0; i < rows; ++i) {
        p->ParaDat.Cells(PD::Byte, i + 1) = "4";
        p->ParaDat.Cells(PD::Mul, i + 1) = "1";
        p->ParaDat.Cells(PD::TMul, i + 1) = "#";
        p->ParaDat.Cells(PD::FTitle, i + 1) = QString("F45%1").arg(i);
        p->ParaDat.Cells(PD::Default, i + 1) = "2000000000";
        p->UPara.Cells(UP::LValue, i + 1) = "-2000000000";
        p->UPara.Cells(UP::HValue, i + 1) = "2000000000";
        p->UPara.Cells(UP::Value, i + 1) = i % 2 ? "-2000000000" : "2000000000";
    }
}

// At the settings page setup accepts, with the widest values a parameter
// can hold, no text is written over another, every row's texts stay
// between the row's lines, and the date and the time stand apart. Where the
// table cannot fit the page at the chosen size it is printed smaller, and
// the footer says so.
TEST(ReportOutput, WideValuesAndLargeFontsAreNotOverprinted)
{
    PrintFolder f(3);
    wideLimits(3);
    struct Case {
        const char *font, *cell, *margin;
        bool portrait, shipment;
        bool fits; // at the chosen font size
    } cases[] = {
        {"8", "15", "10", true, true, true},    {"10", "15", "30", true, false, false},
        {"12", "15", "10", true, false, true},  {"12", "15", "10", false, true, true},
        {"12", "10", "30", true, true, false},  {"22", "15", "10", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("font ") + c.font + ", cell " + c.cell + ", margins " + c.margin +
                     (c.portrait ? ", portrait" : ", landscape") + (c.shipment ? ", standard column" : ""));
        PageSetupState s;
        s.FontSize = c.font;
        s.CellHeight = c.cell;
        s.TopMarg = s.BottomMarg = s.LeftMarg = s.RightMarg = c.margin;
        s.Portrait = c.portrait;
        s.CommentPrint = true;
        s.Comment = "Pump line 3, the long comment of a parameter set that fills the header line";
        QVLOption.ParaShipment.init(c.shipment);
        ParameterReportDocument doc(PrepareParameterReport(s, allRows(), kStamp), s);
        const QString path = f.path("wide.pdf");
        ASSERT_TRUE(WriteParameterReportPdf(path, doc, nullptr));
        const ReportLayout &l = doc.layout();
        const QStringList texts =
            qvl::test::checkedReportWords(path, l.marginTop * kUnitsPerMm + l.firstRowTop(), l.rowHeight, 3,
                                          l.marginTop * kUnitsPerMm + l.height);
        EXPECT_TRUE(texts.contains("2026/01/05"));
        EXPECT_TRUE(texts.contains("09:05"));
        EXPECT_EQ(texts.count("-2000000000"), 4);
        EXPECT_EQ(texts.count("2000000000"), c.shipment ? 8 : 5);
        // Printed smaller than chosen only where the table is wider than
        // the page at the chosen size; the footer says so.
        EXPECT_EQ(texts.contains("Printed"), !c.fits);
    }
    QVLOption.ParaShipment.init(false);
}

// The page comment stays inside the margins at every font size and
// paper side, however long its words are, and is printed whole.
TEST(ReportOutput, TheCommentStaysInsideTheMarginsAndWhole)
{
    PrintFolder f(3);
    const QString comments[] = {
        QString(90, u'W'),
        "C:/plant/line-3/pump-station-7/settings-after-the-overhaul-of-2026/parameters-final.qvl",
        "Pump line 3, the long comment of a parameter set that fills the header line and more",
    };
    for (const char *font : {"8", "14", "22"})
        for (const bool portrait : {true, false})
            for (const QString &comment : comments) {
                SCOPED_TRACE(std::string("font ") + font + (portrait ? ", portrait: " : ", landscape: ") +
                             comment.toStdString());
                PageSetupState s;
                s.FontSize = font;
                s.Portrait = portrait;
                s.CommentPrint = true;
                s.Comment = comment;
                ParameterReportDocument doc(PrepareParameterReport(s, allRows(), kStamp), s);
                const QString path = f.path("comment.pdf");
                ASSERT_TRUE(WriteParameterReportPdf(path, doc, nullptr));
                const ReportLayout &l = doc.layout();
                const QList<qvl::test::PdfWord> words = qvl::test::pdfWords(path);
                const double right = (l.paperMm.width() - l.marginRight) * 72 / 25.4;
                EXPECT_EQ(qvl::test::wordsPast(words, right), QStringList());
                // The date and time stand beside the header's first line.
                const QString letters = qvl::test::firstPageLetters(words).remove("2026/01/05").remove("09:05");
                EXPECT_TRUE(letters.contains(QString(comment).remove(u' '))) << letters.left(200).toStdString();
                EXPECT_EQ(qvl::test::overprintedWords(words), QStringList());
            }
}

TEST(ReportOutput, UncheckedItemsAndTheStandardColumnAreLeftOut)
{
    PrintFolder f(5);
    PageSetupState s;
    s.DayPrint = false;
    s.TimePrint = false;
    s.PageNoPrint = false;
    s.TypeFormPrint = false;
    s.CpuPrint = false;
    QVLOption.ParaShipment.init(false);
    ParameterReportDocument doc(PrepareParameterReport(s, allRows(), kStamp), s);
    const QString path = f.path("plain.pdf");
    ASSERT_TRUE(WriteParameterReportPdf(path, doc, nullptr));
    const QString text = qvl::test::pdfText(path);
    EXPECT_TRUE(text.contains("Name 0004"));
    EXPECT_FALSE(text.contains("2026/01/05"));
    EXPECT_FALSE(text.contains("KX120"));
    EXPECT_FALSE(text.contains("1/1"));
    EXPECT_FALSE(text.contains("Default"));
}

TEST(ReportOutput, EmptyReportIsOnePageWithItsHeader)
{
    PrintFolder f(3);
    PageSetupState s;
    ReportView v = allRows();
    v.quick = true;
    Model.Parameters->ParaDat.Cells(PD::Quick, 1) = "0";
    Model.Parameters->ParaDat.Cells(PD::Quick, 2) = "0";
    Model.Parameters->ParaDat.Cells(PD::Quick, 3) = "0";
    ParameterReportDocument doc(PrepareParameterReport(s, v, kStamp), s);
    EXPECT_EQ(doc.pageCount(), 1);
    const QString path = f.path("empty.pdf");
    ASSERT_TRUE(WriteParameterReportPdf(path, doc, nullptr));
    const QStringList pages = qvl::test::pdfPages(qvl::test::pdfText(path));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("Function"));
    EXPECT_FALSE(pages[0].contains("Name 0000"));
}

TEST(ReportOutput, AFailedWriteKeepsTheOldFile)
{
    PrintFolder f(3);
    PageSetupState s;
    ParameterReportDocument doc(PrepareParameterReport(s, allRows(), kStamp), s);
    QString error;
    EXPECT_FALSE(WriteParameterReportPdf(f.path("missing/folder/r.pdf"), doc, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(f.path("missing/folder/r.pdf")));
}

// A report save killed before its rename: the old report stays, and the
// next save leaves no stray file.
TEST(ReportOutput, TheNextSaveClearsTheTemporaryFileOfAKilledOne)
{
    PrintFolder f(3);
    PageSetupState s;
    ParameterReportDocument doc(PrepareParameterReport(s, allRows(), kStamp), s);
    const QString path = f.path("r.pdf");
    QString error, why;
    ASSERT_TRUE(WriteParameterReportPdf(path, doc, &error)) << error.toStdString();
    const QStringList before = QDir(f.path(".")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QByteArray old = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    ASSERT_TRUE(qvl::test::killSaveBeforeItsRename(path, [&] { WriteParameterReportPdf(path, doc, &error); }, &why))
        << why.toStdString();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    EXPECT_EQ(QDir(f.path(".")).entryList(QDir::Files | QDir::Hidden).size(), before.size() + 1);

    ASSERT_TRUE(WriteParameterReportPdf(path, doc, &error)) << error.toStdString();
    EXPECT_EQ(QDir(f.path(".")).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
    EXPECT_TRUE(qvl::test::pdfText(path).contains("Name 0002"));
}

TEST(ReportOutput, PageImagesHaveThePaperSizeAndInk)
{
    PrintFolder f(3);
    PageSetupState s;
    s.PaperIndex = 4; // JIS B5
    s.Portrait = false;
    ParameterReportDocument doc(PrepareParameterReport(s, allRows(), kStamp), s);
    const QImage page = RenderReportPage(doc, 0, 96);
    EXPECT_EQ(page.size(), QSize(qRound(257 / 25.4 * 96), qRound(182 / 25.4 * 96)));
    // The first column line of the header stands at the left margin (10 mm).
    const int x = qRound(10 * 3.78);
    const int y = qRound(10 * 3.78) + doc.layout().columnHeaderTop() + 5;
    int darkest = 255;
    for (int dx = -1; dx <= 1; ++dx)
        darkest = qMin(darkest, qGray(page.pixel(x + dx, y)));
    EXPECT_LT(darkest, 200);
    EXPECT_EQ(qGray(page.pixel(5, 5)), 255);
}

} // namespace
