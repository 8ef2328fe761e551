// The page setup dialog and the print window, offscreen: what only the
// windows do (their controls, checks on leaving fields, the close rules,
// the preview, printing into a PDF file and to a missing printer).

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "PrintTestSupport.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "print/PageSetup.h"
#include "print/QVL_Print.h"
#include "print/QVL_PrintOp.h"
#include "state/AppState.h"
#include "state/SharedActions.h"
#include "state/ShownSetNotice.h"
#include "support/AssistiveToggle.h"
#include "support/FileReplacements.h"

using namespace qvl;
using qvl::test::FileReplacements;
using qvl::test::PrintFolder;

namespace {

class PageSetupWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.FontNames = [] { return QStringList{"Arial", "DejaVu Sans"}; };
        w.PrinterNames = [] { return QStringList{}; };
        w.Hooks.CommentEdited = [this](const QString &t) { edited.append(t); };
    }
    QStringList texts() const { return f.m.folder.boxes.texts(); }

    PrintFolder f;
    TPrintSetWindow w;
    QStringList edited;
};

TEST_F(PageSetupWindow, CreationShowsTheStoredSettingsAndPlacesTheSketchLines)
{
    f.m.write("QARVELT.ini", QStringList{"[Page]", "Item5=1", "PSet1=0", "PSet3=0", "PSetT=12.7", "PSetL=45"});
    w.FormCreate();
    EXPECT_TRUE(w.DayPrint->isChecked());
    EXPECT_TRUE(w.CommentPrint->isChecked());
    EXPECT_TRUE(w.POrientL->isChecked());
    EXPECT_TRUE(w.Shape1->isHidden());
    EXPECT_EQ(w.PSize->currentText(), "A3");
    EXPECT_EQ(PageSetup.paperCode(), 8);
    EXPECT_EQ(w.DBFont->currentText(), "Arial");
    EXPECT_EQ(w.DBFontSize->currentText(), "8");
    EXPECT_EQ(w.PrinterName->currentText(), kPdfPrinter);
    // 12.7 mm: the top line one pixel per whole millimetre inside the paper.
    EXPECT_EQ(w.Shape2->linePosition(PaperSketch::Top), w.Shape2->paper().top() + 12);
    EXPECT_EQ(w.Shape2->linePosition(PaperSketch::Bottom), w.Shape2->paper().top() + 115 - 10 - 1);
    // A stored margin out of range takes its bound.
    EXPECT_EQ(w.LeftMarg->text(), "30");
    EXPECT_EQ(w.Shape1->linePosition(PaperSketch::Left), w.Shape1->paper().left() + 30);
    EXPECT_TRUE(texts().isEmpty());
}

TEST_F(PageSetupWindow, ClosingRunsEveryCheckAndWritesPageOnlyWhenAllPass)
{
    w.FormCreate();
    w.TopMarg->setText("31");
    w.DBHeight->setText("12.5");
    EXPECT_FALSE(w.FormCloseQuery());
    EXPECT_EQ(texts(), QStringList({"[Top margins] " + Msg(41), "[Hight of Cells] " + Msg(67)}));
    EXPECT_EQ(w.TopMarg->text(), "30");
    EXPECT_FALSE(IniFile(App.ProgramIniPath).sectionExists("Page"));

    // The last check decides the flag.
    EXPECT_FALSE(w.DBHeightExit());
    EXPECT_TRUE(w.FieldInvalid);
    w.DBHeight->setText("20");
    EXPECT_TRUE(w.DBHeightExit());
    EXPECT_FALSE(w.FieldInvalid);
    f.m.folder.boxes.clear();
    ASSERT_TRUE(w.FormCloseQuery()) << texts().join(" | ").toStdString();
    w.FormClose();
    const IniFile ini(App.ProgramIniPath);
    EXPECT_EQ(ini.readString("Page", "PSetT"), "30");
    EXPECT_EQ(ini.readString("Page", "PSet4"), "20");
    EXPECT_EQ(ini.readString("Page", "PSet2"), "Arial");
}

TEST_F(PageSetupWindow, EnterInAMarginChecksAtOnceAndLeavesTheFlagAlone)
{
    w.FormCreate();
    w.FieldInvalid = false;
    w.TopMarg->setText("40");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w.TopMarg, &enter);
    EXPECT_EQ(texts(), QStringList{"[Top margins] " + Msg(41)});
    EXPECT_EQ(w.TopMarg->text(), "30");
    EXPECT_FALSE(w.FieldInvalid);
    w.TopMarg->setText("20");
    QCoreApplication::sendEvent(w.TopMarg, &enter);
    EXPECT_EQ(w.Shape1->linePosition(PaperSketch::Top), w.Shape1->paper().top() + 20);
    EXPECT_EQ(texts().size(), 1);
}

// Closing writes [Page] in one replacement of the program ini; an ini that
// cannot be written is told, naming the file and the reason, and the
// settings hold for the rest of the run.
TEST_F(PageSetupWindow, ClosingWritesTheIniOnceOrSaysTheSettingsWereNotKept)
{
    w.FormCreate();
    w.show();
    {
        FileReplacements replacements(App.ProgramIniPath);
        w.POrientL->click();
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(replacements.count(), 1);
        EXPECT_EQ(IniFile(App.ProgramIniPath).readString("Page", "PSet1"), "0");
        EXPECT_TRUE(texts().isEmpty());
    }

    // A folder below a plain file cannot exist, whoever runs the test.
    f.m.write("plain", QStringList{"x"});
    App.ProgramIniPath = f.m.path("plain/QARVELT.ini");
    w.show();
    w.POrientP->click();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(texts().size(), 1);
    const QString head = Msg(16) + "\n" + App.ProgramIniPath + "\n";
    EXPECT_TRUE(texts()[0].startsWith(head)) << texts()[0].toStdString();
    EXPECT_GT(texts()[0].size(), head.size()); // the reason
    EXPECT_TRUE(PageSetup.Portrait);
}

// The font size box takes a size as typed: "1" is not completed to the
// listed 10 but refused, and 13, which the list lacks, stays 13.
TEST_F(PageSetupWindow, FontSizeIsTakenAsTyped)
{
    w.FormCreate();
    w.show();
    const struct {
        const char *typed;
        const char *after;
        QStringList boxes;
    } cases[] = {{"1", "5", {"[Font size] " + Msg(41)}}, {"13", "13", {}}, {"2", "5", {"[Font size] " + Msg(41)}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        f.m.folder.boxes.clear();
        qvl::test::typeZoom(w.DBFontSize, QString::fromLatin1(c.typed), qvl::test::ZoomFinish::Leave);
        EXPECT_EQ(w.DBFontSize->currentText(), QString::fromLatin1(c.after));
        EXPECT_EQ(texts(), c.boxes);
    }
}

TEST_F(PageSetupWindow, ControlsAreThePageSetupTheReportsRead)
{
    w.FormCreate();
    w.ClearValue->setChecked(true);
    w.PSize->setCurrentIndex(4);
    w.POrientL->setChecked(true);
    w.RightMarg->setText("5");
    w.setValueColor(0x0000FF);
    EXPECT_TRUE(PageSetup.ClearValue);
    EXPECT_EQ(PageSetup.paperCode(), 13);
    EXPECT_FALSE(PageSetup.Portrait);
    EXPECT_EQ(PageSetup.RightMarg, "5");
    EXPECT_EQ(PageSetup.ValueColor, 0x0000FF);
    EXPECT_EQ(w.Panel1->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(PageSetupWindow, CommentEditsReachTheMainWindowAndShowingKeepsThem)
{
    w.FormCreate();
    PageSetup.Comment = "From the file";
    w.FormShow();
    EXPECT_EQ(w.Edit1->text(), "From the file");
    EXPECT_EQ(w.Edit1->maxLength(), 90);
    w.Edit1->setText("Edited");
    Q_EMIT w.Edit1->textEdited("Edited");
    EXPECT_EQ(edited, QStringList{"Edited"});
    EXPECT_EQ(PageSetup.Comment, "Edited");
    w.FormShow();
    EXPECT_EQ(w.Edit1->text(), "Edited");
}

// The comment's text is shown dimmed while it is not printed, however the
// box changes: a click, the keyboard, an assistive tool's toggle.
TEST_F(PageSetupWindow, TheCommentShowsWhetherItIsPrintedHoweverTheBoxIsToggled)
{
    w.FormCreate();
    w.show();
    const auto dimmed = [this] {
        return w.Edit1->palette().color(QPalette::Text) == w.palette().color(QPalette::Disabled, QPalette::Text);
    };
    ASSERT_FALSE(w.CommentPrint->isChecked());
    EXPECT_TRUE(dimmed());
    qvl::test::toggleAccessibly(w.CommentPrint);
    EXPECT_TRUE(PageSetup.CommentPrint);
    EXPECT_FALSE(dimmed());
    w.CommentPrint->setFocus();
    QTest::keyClick(w.CommentPrint, Qt::Key_Space);
    EXPECT_FALSE(PageSetup.CommentPrint);
    EXPECT_TRUE(dimmed());
    qvl::test::toggleAccessibly(w.CommentPrint);
    EXPECT_FALSE(dimmed());
}

class PrintWindow : public ::testing::Test {
protected:
    // The Print command, and the events that let the preview take every page.
    void showReport()
    {
        w.ShowReport();
        settle();
    }
    void settle()
    {
        QDeadlineTimer deadline(60000);
        while (w.preparing() && !deadline.hasExpired())
            QCoreApplication::processEvents();
        ASSERT_FALSE(w.preparing());
    }

    void SetUp() override
    {
        PageSetup.PrinterName = kPdfPrinter;
        w.Hooks.SetPrintCommandsEnabled = [this](bool on) { commands.append(on); };
        w.ChoosePdfFile = [this] { return pdf; };
        w.resize(800, 600);
        w.FormCreate();
    }
    void TearDown() override
    {
        if (w.isVisible())
            w.close();
    }
    QStringList texts() const { return f.m.folder.boxes.texts(); }

    PrintFolder f{150};
    TPrintWindowA w;
    QList<bool> commands;
    QString pdf;
};

TEST_F(PrintWindow, ShowingPreparesTheReportIntoThePreview)
{
    w.ShowReport();
    // The first page at once; the window cannot close until every page is in.
    EXPECT_EQ(w.QRPreview1->pageCount(), 1);
    EXPECT_TRUE(qvl::Report.ParameterPrinting);
    EXPECT_FALSE(w.Button2->isEnabled());
    EXPECT_FALSE(w.FormCloseQuery());
    settle();
    ASSERT_NE(w.document(), nullptr);
    EXPECT_GT(w.document()->pageCount(), 1);
    EXPECT_EQ(w.QRPreview1->pageCount(), w.document()->pageCount());
    EXPECT_EQ(w.Label5->text(), QString::number(w.document()->pageCount()));
    EXPECT_EQ(w.Label4->text(), "1");
    EXPECT_TRUE(w.Button2->isEnabled());
    EXPECT_TRUE(w.Next->isEnabled());
    EXPECT_FALSE(qvl::Report.ParameterPrinting);
    EXPECT_EQ(commands, QList<bool>{false});

    w.NextClick();
    EXPECT_EQ(w.Label4->text(), "2");
    w.BackClick();
    EXPECT_EQ(w.Label4->text(), "1");

    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(commands, QList<bool>({false, true}));
}

// Print prints the table as it is now, whatever the preview was prepared
// from, and the preview then shows the pages that were printed.
TEST_F(PrintWindow, PrintingToPdfWritesTheReportOfTheTableAsItIsNow)
{
    showReport();
    const int previewPages = w.QRPreview1->pageCount();
    pdf = f.path("printed");
    f.setRows(300); // no word reaches the window
    ASSERT_TRUE(w.Button2Click());
    EXPECT_FALSE(qvl::Report.ParameterPrinting); // the preview's preparation does not block closing
    settle();
    const QStringList pages = qvl::test::pdfPages(qvl::test::pdfText(f.path("printed.pdf")));
    EXPECT_GT(pages.size(), previewPages);
    EXPECT_TRUE(pages.last().contains(QString("%1/%1").arg(pages.size())));
    EXPECT_TRUE(pages.last().contains("012B")) << "the last of the 300 rows";
    EXPECT_EQ(w.QRPreview1->pageCount(), pages.size());
    EXPECT_EQ(w.Label5->text(), QString::number(pages.size()));
    EXPECT_TRUE(w.Label6->isHidden());
    EXPECT_TRUE(w.Button3->isEnabled());
    EXPECT_TRUE(texts().isEmpty());

    // Printed again with nothing changed: the same pages.
    pdf = f.path("again");
    ASSERT_TRUE(w.Button2Click());
    settle();
    EXPECT_EQ(qvl::test::pdfPages(qvl::test::pdfText(f.path("again.pdf"))).size(), pages.size());
}

// While it is shown, the preview follows what the table says it shows anew
// and keeps the page it is on; a drive operation that runs changes the
// table row by row, so the preview follows once it has ended. A hidden
// window prepares nothing.
TEST_F(PrintWindow, ThePreviewFollowsTheTable)
{
    const auto rowsShown = [this] {
        return w.document() ? static_cast<int>(w.document()->content().rows.size()) : -1;
    };
    const auto follow = [this] {
        ShownSetNotice::instance().send();
        QCoreApplication::processEvents();
        settle();
    };
    showReport();
    w.NextClick();
    ASSERT_EQ(w.QRPreview1->currentPage(), 2);

    f.setRows(300);
    follow();
    EXPECT_EQ(rowsShown(), 300);
    EXPECT_EQ(w.QRPreview1->pageCount(), w.document()->pageCount());
    EXPECT_EQ(w.Label5->text(), QString::number(w.document()->pageCount()));
    EXPECT_EQ(w.QRPreview1->currentPage(), 2);
    EXPECT_EQ(w.Label4->text(), "2");

    {
        const SharedActions::DriveOperation operation;
        f.setRows(200);
        follow();
        EXPECT_EQ(rowsShown(), 300);
    }
    QCoreApplication::processEvents();
    settle();
    EXPECT_EQ(rowsShown(), 200);

    w.close();
    f.setRows(100);
    follow();
    EXPECT_EQ(rowsShown(), 200);
    EXPECT_TRUE(texts().isEmpty());
}

// "1 / n page": n is the report's page count from the first page shown on,
// and while the report prints.
TEST_F(PrintWindow, ThePageLabelShowsTheReportsPageCountWhilePreparingAndPrinting)
{
    w.ShowReport();
    ASSERT_NE(w.document(), nullptr);
    const QString pages = QString::number(w.document()->pageCount());
    EXPECT_EQ(w.QRPreview1->pageCount(), 1); // the rest follows after the pending events
    EXPECT_EQ(w.Label5->text(), pages);
    settle();
    EXPECT_EQ(w.Label5->text(), pages);

    QString whilePrinting;
    w.ChoosePdfFile = [&] {
        whilePrinting = w.Label5->text();
        return f.path("printed");
    };
    ASSERT_TRUE(w.Button2Click());
    EXPECT_EQ(whilePrinting, pages);
    settle();
    EXPECT_EQ(w.Label5->text(), QString::number(w.document()->pageCount()));
}

TEST_F(PrintWindow, PrintingWithoutThePrinterFailsVisiblyAndTheWindowStillCloses)
{
    showReport();
    PageSetup.PrinterName = "No Such Printer";
    EXPECT_FALSE(w.Button2Click());
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts()[0].contains("Print to PDF"));
    EXPECT_FALSE(qvl::Report.ParameterPrinting);
    EXPECT_TRUE(w.Button2->isEnabled());
    EXPECT_TRUE(w.FormCloseQuery());

    // A cancelled PDF name prints nothing and shows nothing.
    PageSetup.PrinterName = kPdfPrinter;
    pdf.clear();
    EXPECT_FALSE(w.Button2Click());
    EXPECT_EQ(texts().size(), 1);
}

TEST_F(PrintWindow, ZoomOutsideItsRangeIsReportedAndTakesTheBound)
{
    showReport();
    struct Case {
        QString typed;
        bool passes;
        QString after;
        double zoom; // the preview's afterwards; < 0: not looked at
    };
    const Case cases[] = {{"150", true, "150", 1.5},
                          {"1", false, "2", 0.02},
                          {"0", false, "2", 0.02},
                          {"abc", true, "abc", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        f.m.folder.boxes.clear();
        // Typed: the preview follows what the box holds.
        w.ComboBox1->setEditText(c.typed);
        w.ComboBox1Change();
        EXPECT_EQ(w.ComboBox1Exit(), c.passes);
        EXPECT_EQ(w.ComboBox1->currentText(), c.after);
        if (c.zoom >= 0) {
            EXPECT_NEAR(w.QRPreview1->zoomFactor(), c.zoom, 1e-9);
        }
        EXPECT_EQ(texts(), c.passes ? QStringList{} : QStringList{Msg(41)});
        EXPECT_EQ(w.ZoomInvalid, !c.passes);
        // The bound passes at the next attempt to close.
        EXPECT_TRUE(w.FormCloseQuery());
    }
}

// The zoom typed key by key is taken as typed (the box's list completes
// nothing) and is checked and applied on Enter and on leaving the box.
TEST_F(PrintWindow, ZoomIsTakenAsTypedOnEnterAndOnLeaving)
{
    showReport();
    qvl::test::expectZoomCases(w, f.m.folder.boxes);
}

// A zoom being typed is applied only once it is one the box takes.
TEST_F(PrintWindow, AZoomBeingTypedIsAppliedOnlyWithinItsRange)
{
    showReport();
    qvl::test::expectZoomWhileTyping(w, f.m.folder.boxes);
}

// The window goes with the program (its owner) while the zoom box holds the
// focus: nothing is checked or asked.
TEST_F(PrintWindow, TakenDownWithTheFocusInTheZoomBoxItAsksNothing)
{
    auto *other = new TPrintWindowA;
    other->ChoosePdfFile = [this] { return pdf; };
    other->resize(800, 600);
    other->FormCreate();
    other->ShowReport();
    QDeadlineTimer deadline(60000);
    while (other->preparing() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    qvl::test::expectTakenDownWithoutACheck(other, f.m.folder.boxes);
}

} // namespace

namespace {

TEST(ResultPrint, ReportLinesPrintIntoTheNamedPdfFile)
{
    PrintFolder f;
    PageSetup.PrinterName = kPdfPrinter;
    QStringList lines = {"* Communication Error Parameters"};
    for (int i = 0; i < 120; ++i)
        lines.append(QString("F%1 : 0").arg(i, 3, 10, QChar(u'0')));
    f.m.folder.boxes.fileAnswers = {f.path("result")};
    ASSERT_TRUE(PrintResultText(lines.join("\n"), "QARVELT"));
    ASSERT_EQ(f.m.folder.boxes.fileRequests.size(), 1);
    EXPECT_EQ(f.m.folder.boxes.fileRequests[0].filter, "PDF Files (*.pdf)|*.pdf");
    const QStringList pages = qvl::test::pdfPages(qvl::test::pdfText(f.path("result.pdf")));
    ASSERT_GT(pages.size(), 1); // the lines run over pages
    EXPECT_TRUE(pages.first().contains("* Communication Error Parameters"));
    EXPECT_TRUE(pages.last().contains("F119 : 0"));

    // No printer of that name: a box, nothing printed.
    PageSetup.PrinterName = "No Such Printer";
    EXPECT_FALSE(PrintResultText("x", "QARVELT"));
    EXPECT_EQ(f.m.folder.boxes.texts().size(), 1);
}

} // namespace
