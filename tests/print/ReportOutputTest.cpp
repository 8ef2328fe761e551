// The parameter report on paper: the pages written as PDF carry the header,
// the captions, every listed row and the page numbers, page by page as the
// layout splits them.

#include <QFile>
#include <gtest/gtest.h>

#include "PrintTestSupport.h"
#include "print/PageSetup.h"
#include "print/ReportPainter.h"
#include "state/QVL_EnvOp.h"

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
