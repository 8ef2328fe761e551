/*
 * Runs the preview window of the parameter report and sends print jobs to a PDF file or a system
 * printer. ShowReport resets the window and builds the document; showDocument paints its first
 * page at once and queues finishPreparation, which paints all pages and unlocks the controls.
 * Later table changes pass through FollowTable, which rebuilds only if the content differs.
 * m_stale, m_pendingFull and m_keepPage carry the state between these steps, and the window
 * refuses to close while Report.ParameterPrinting is set. The steps run over the event loop, so a
 * document can be replaced before its full painting has begun.
 */
#include "print/QVL_Print.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "model/WaitCursor.h"
#include "platform/HiddenCommands.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "print/PageSetup.h"
#include "print/PreviewParts.h"
#include "print/SpreadsheetExport.h"
#include "print/TextReport.h"
#include "state/AppState.h"
#include "state/SharedActions.h"
#include "state/ShownSetNotice.h"

namespace qvl {

TPrintWindowA *PrintWindowA = nullptr;

namespace {

const QString kSection = QStringLiteral("Print");

} // namespace

QString ChoosePdfFileName()
{
    FileDialogRequest request;
    request.title = LangText(kSection, QStringLiteral("PdfTitle"), QStringLiteral("Print to PDF"));
    request.filter = LangText(kSection, QStringLiteral("PdfFilter"), QStringLiteral("PDF Files (*.pdf)|*.pdf"));
    request.folder = App.SaveFolder;
    request.defaultExtension = QStringLiteral("pdf");
    return messageService().saveFileName(request);
}

// Returns true only when the painting or the PDF writing reports success. Failures are shown here,
// so a caller need not add a message. choosePdf is called only for the PDF choice, and an empty
// path ends the job without a message.
bool PrintOnChosenPrinter(const QString &docName,
                          const std::function<bool(QPagedPaintDevice &, QString *)> &paint,
                          const std::function<QString()> &choosePdf)
{
    QString error;
    const QString printer = PageSetup.PrinterName;
    if (printer == kPdfPrinter) {
        QString path = choosePdf ? choosePdf() : QString();
        if (path.isEmpty())
            return false;
        if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        WaitCursor wait;
        if (WritePdfFile(path, paint, &error))
            return true;
        ShowPrintWindowError(path + QStringLiteral("\n\n") + error);
        return false;
    }
    const QPrinterInfo info = printer.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(printer);
    if (info.isNull()) {
        ShowPrintWindowError(LangText(kSection, QStringLiteral("NoPrinter"),
                         QStringLiteral("No printer is available. Choose \"Print to PDF\" in the page setup.")));
        return false;
    }
    WaitCursor wait;
    QPrinter device(info, QPrinter::HighResolution);
    device.setDocName(docName);
    if (paint(device, &error))
        return true;
    ShowPrintWindowError(printer + QStringLiteral("\n\n") + error);
    return false;
}

bool PrintResultText(const QString &text, const QString &title)
{
    return PrintOnChosenPrinter(
        title,
        [&text](QPagedPaintDevice &device, QString *) {
            PaintPlainText(device, text, PageSetup);
            return true;
        },
        ChoosePdfFileName);
}

TPrintWindowA::TPrintWindowA(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("PrintWindowA"));
    setWindowTitle(QStringLiteral("Preview and Print"));
    setMinimumSize(639, 403);
    resize(631, 376);
    ChoosePdfFile = ChoosePdfFileName;

    QRPreview1 = MakeReportPreview(this, &m_previewPrinter);
    connect(QRPreview1, &QPrintPreviewWidget::paintRequested, this, &TPrintWindowA::paintPreview);
    connect(QRPreview1, &QPrintPreviewWidget::previewChanged, this, [this] { updatePageLabel(); });
    // Scrolling can move the preview to another page, so the scroll bars of its inner view refresh
    // the page number too.
    if (auto *view = QRPreview1->findChild<QAbstractScrollArea *>()) {
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updatePageLabel(); });
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updatePageLabel(); });
    }

    auto named = [](QWidget *w, const char *name) { w->setObjectName(QString::fromLatin1(name)); };
    Label1 = new QLabel(QStringLiteral("Scale"), this);
    named(Label1, "Label1");
    ComboBox1 = MakeZoomBox(this, [this] { ComboBox1Change(); });
    WatchZoomBox(ComboBox1, [this] { ComboBox1Exit(); });
    Label2 = new QLabel(QStringLiteral("(%)"), this);
    named(Label2, "Label2");
    Label4 = new QLabel(QStringLiteral("1"), this);
    named(Label4, "Label4");
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label3 = new QLabel(QStringLiteral("page"), this);
    named(Label3, "Label3");
    Label5 = new QLabel(QStringLiteral("0"), this);
    named(Label5, "Label5");
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Back = new QPushButton(QStringLiteral("<"), this);
    named(Back, "Back");
    Back->setFixedSize(25, 25);
    Next = new QPushButton(QStringLiteral(">"), this);
    named(Next, "Next");
    Next->setFixedSize(25, 25);
    Label6 = MakePrintingLabel(this, "Label6");
    Button1 = new QPushButton(QStringLiteral("Excel Out"), this);
    named(Button1, "Button1");
    Button2 = new QPushButton(QStringLiteral("Print"), this);
    named(Button2, "Button2");
    Button3 = new QPushButton(QStringLiteral("Cancel"), this);
    named(Button3, "Button3");

    auto *panel = new QHBoxLayout;
    panel->setContentsMargins(8, 4, 8, 4);
    panel->addWidget(Label1);
    panel->addWidget(ComboBox1);
    panel->addWidget(Label2);
    panel->addSpacing(12);
    panel->addWidget(Label4);
    panel->addWidget(new QLabel(QStringLiteral("/"), this));
    panel->addWidget(Label5);
    panel->addWidget(Label3);
    panel->addSpacing(12);
    panel->addWidget(Back);
    panel->addWidget(Next);
    panel->addWidget(Label6);
    panel->addStretch();
    panel->addWidget(Button1);
    panel->addWidget(Button2);
    panel->addWidget(Button3);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(QRPreview1, 1);
    layout->addLayout(panel);

    connect(Back, &QPushButton::clicked, this, &TPrintWindowA::BackClick);
    connect(Next, &QPushButton::clicked, this, &TPrintWindowA::NextClick);
    connect(Button1, &QPushButton::clicked, this, &TPrintWindowA::Button1Click);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, &TPrintWindowA::Button3Click);
    offWhileHidden(*this, {Back, Next, Button1, Button2, Button3});

    // The preview follows the table it prints.
    connect(&ShownSetNotice::instance(), &ShownSetNotice::shownSetChanged, this, &TPrintWindowA::TableChanged);
    connect(&SharedActions::instance(), &SharedActions::busyChanged, this, [this](bool busy) {
        if (!busy && m_stale)
            FollowTable();
    });

    auto *help = new QAction(this);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    addAction(help);
    connect(help, &QAction::triggered, this, [this] {
        if (Hooks.ShowHelp)
            Hooks.ShowHelp();
    });
}

// The queued finishPreparation is dropped with the window, so the flag it would have cleared is
// cleared here. The global pointer is reset only if it still points to this window.
TPrintWindowA::~TPrintWindowA()
{
    if (m_pendingFull)
        Report.ParameterPrinting = false;
    if (PrintWindowA == this)
        PrintWindowA = nullptr;
}

void TPrintWindowA::FormCreate()
{
    if (App.StartupAbort)
        return;
    if (Hooks.MainFrame) {
        const QRect m = Hooks.MainFrame();
        // Places the window directly below the main frame so that both together reach 480 pixels,
        // but never lower than 403: a frame 60 high leaves 420, one 100 high would leave 380 and
        // gives 403.
        setGeometry(m.left(), m.top() + m.height(), 639, qMax(403, 480 - m.height()));
    }
    PageFitted = false;
}

// The keys do not follow the member names: key "Label2" holds the text of Label6, and keys
// "Button1", "Button2" and "Button3" belong to Button2, Button3 and Button1.
void TPrintWindowA::ApplyPrintLanguage()
{
    auto t = [](const char *key, const char *def) {
        return LangText(kSection, QString::fromLatin1(key), QString::fromLatin1(def));
    };
    setWindowTitle(t("Form", "Preview and Print"));
    Label1->setText(t("Label1", "Scale"));
    Label6->setText(t("Label2", "Printing..."));
    Label3->setText(t("Label3", "page"));
    Button2->setText(t("Button1", "Print"));
    Button3->setText(t("Button2", "Cancel"));
    Button1->setText(t("Button3", "Excel Out"));
}

void TPrintWindowA::setControlsEnabled(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(Back), static_cast<QWidget *>(Next),
                       static_cast<QWidget *>(ComboBox1), static_cast<QWidget *>(Button2),
                       static_cast<QWidget *>(Button3)})
        w->setEnabled(enabled);
}

// The order matters: FormShow locks the controls and resets the page numbers, and PrepareReport
// then fills them and leads to the unlocking in preparationEnded.
void TPrintWindowA::ShowReport()
{
    show();
    raise();
    activateWindow();
    FormShow();
    PrepareReport();
}

void TPrintWindowA::FormShow()
{
    ApplyPrintLanguage();
    if (Hooks.SetPrintCommandsEnabled)
        Hooks.SetPrintCommandsEnabled(false);
    Label4->setText(QStringLiteral("1"));
    Label5->setText(QStringLiteral("0"));
    setControlsEnabled(false);
    PageFitted = false;
    ZoomInvalid = false;
}

void TPrintWindowA::PrepareReport(bool blockClosing)
{
    if (blockClosing)
        Report.ParameterPrinting = true;
    m_stale = false;
    m_keepPage = 0;
    showDocument(PrepareParameterReport(PageSetup, currentReportView(), QDateTime::currentDateTime()));
}

void TPrintWindowA::showDocument(ParameterReportContent content)
{
    {
        WaitCursor wait;
        m_doc = std::make_unique<ParameterReportDocument>(std::move(content), PageSetup);
        // The layout must reach the printer before updatePreview, because that call paints on it
        // at once through paintPreview. For the same reason m_firstPageOnly needs to be set only
        // around the call.
        m_previewPrinter->setPageLayout(m_doc->pageLayout());
        // The report's page count, from its first page in the preview on.
        Label5->setText(QString::number(m_doc->pageCount()));
        // The first page shows at once; every page follows after the pending events.
        m_firstPageOnly = true;
        QRPreview1->updatePreview();
        m_firstPageOnly = false;
    }
    // If a second document is shown before the timer fires, two calls are queued; the first paints
    // the newest document and clears this mark, and the second finds nothing to do.
    m_pendingFull = true;
    QTimer::singleShot(0, this, &TPrintWindowA::finishPreparation);
}

// Gathers a burst of changes into one rebuild: fifty signals in a row set m_stale fifty times but
// queue one call. A hidden window ignores them, as ShowReport prepares anew. If commands are held
// when the call runs, m_stale stays set for the busyChanged handler.
void TPrintWindowA::TableChanged()
{
    if (!isVisible() || !m_doc)
        return;
    m_stale = true;
    if (m_followQueued)
        return;
    m_followQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_followQueued = false;
        // A drive operation changes the table row by row: the report
        // follows once it has ended.
        if (m_stale && !SharedActions::instance().commandsHeld())
            FollowTable();
    });
}

// True when a new document was shown. The comparison leaves out the time stamp, so an unchanged
// table keeps its document, including the date and time it was made at.
bool TPrintWindowA::FollowTable()
{
    m_stale = false;
    if (!m_doc)
        return false;
    if (Hooks.TakeComment)
        Hooks.TakeComment();
    ParameterReportContent content =
        PrepareParameterReport(PageSetup, currentReportView(), QDateTime::currentDateTime());
    if (content.sameReportAs(m_doc->content()))
        return false;
    // Until the full painting is done the preview holds only page 1, so currentPage() would lose
    // the reader's place. Someone on page 4 stays on 4 even if two changes come before
    // finishPreparation.
    const int page = m_pendingFull && m_keepPage > 0 ? m_keepPage : QRPreview1->currentPage();
    showDocument(std::move(content));
    m_keepPage = page;
    return true;
}

void TPrintWindowA::finishPreparation()
{
    if (!m_pendingFull)
        return;
    m_pendingFull = false;
    {
        WaitCursor wait;
        QRPreview1->updatePreview();
    }
    // The new report may be shorter: page 5 kept from before becomes page 3 of a report with 3
    // pages.
    if (m_keepPage > 1)
        QRPreview1->setCurrentPage(qMin(m_keepPage, QRPreview1->pageCount()));
    m_keepPage = 0;
    preparationEnded();
}

// Runs each time the preview asks for its pages. The first show comes before a document exists and
// paints nothing; a failure goes to the log and opens no message box.
void TPrintWindowA::paintPreview(QPrinter *printer)
{
    if (!m_doc)
        return;
    QString error;
    if (!PaintParameterReport(*printer, *m_doc, &error, m_firstPageOnly ? 1 : -1))
        logWarning(QStringLiteral("The report preview could not be drawn: ") + error);
}

void TPrintWindowA::preparationEnded()
{
    Report.ParameterPrinting = false;
    setControlsEnabled(true);
    // Done once per showing and only when there are pages, so a rebuild after a table change keeps
    // the zoom in use.
    if (!PageFitted && QRPreview1->pageCount() > 0) {
        FitPreviewWidth();
        PageFitted = true;
    }
    updatePageLabel();
}

void TPrintWindowA::updatePageLabel()
{
    Label4->setText(QString::number(QRPreview1->currentPage()));
}

void TPrintWindowA::FitPreviewWidth()
{
    if (!m_doc || QRPreview1->pageCount() < 1)
        return;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const double p = screen ? screen->logicalDotsPerInchX() : 96.0;
    // Paper width in screen pixels at 100 %. At 96 dots per inch, 210 mm gives 793.7; a preview
    // 639 wide then gets (639 - 35) / 793.7 = 0.761, and the box shows 76.
    const double b = p * m_doc->layout().paperMm.width() / 25.4;
    if (b <= 0)
        return;
    const double zoom = (QRPreview1->width() - 35) / b;
    QRPreview1->setZoomFactor(zoom);
    // ComboBox1Change does nothing while this is set, so the shortened 76 cannot replace the exact
    // 0.761.
    m_checking = true;
    ComboBox1->setEditText(QString::number(static_cast<int>(zoom * 100)));
    m_checking = false;
    LastZoom = static_cast<int>(zoom * 100);
}

void TPrintWindowA::ComboBox1Change()
{
    if (!m_checking)
        ApplyZoomBox(ComboBox1, QRPreview1, LastZoom);
}

bool TPrintWindowA::ComboBox1Exit()
{
    // The box given back after the message leaves it again: no second check.
    if (m_checking)
        return !ZoomInvalid;
    ZoomInvalid = !CheckZoomBox(ComboBox1, QRPreview1, LastZoom, &m_checking);
    return !ZoomInvalid;
}

void TPrintWindowA::BackClick()
{
    // The preview ignores a page number outside its range, so Back on page 1 stays there.
    QRPreview1->setCurrentPage(QRPreview1->currentPage() - 1);
    updatePageLabel();
}

void TPrintWindowA::NextClick()
{
    QRPreview1->setCurrentPage(QRPreview1->currentPage() + 1);
    updatePageLabel();
}

void TPrintWindowA::Button1Click()
{
    // The sheet holds the table of now, as the preview does.
    FollowTable();
    ExportToExcel();
}

bool TPrintWindowA::Button2Click()
{
    if (!m_doc)
        return false;
    ParameterPrintingScope printing;
    Label6->show();
    Button2->setEnabled(false);
    Button3->setEnabled(false);
    // What is printed is the table of now; the preview shows the same pages.
    FollowTable();
    // Taken after FollowTable, which may have replaced m_doc; an earlier pointer would lead to a
    // destroyed document.
    const ParameterReportDocument *doc = m_doc.get();
    const bool printed = PrintOnChosenPrinter(
        windowTitle(),
        [doc](QPagedPaintDevice &device, QString *error) { return PaintParameterReport(device, *doc, error); },
        ChoosePdfFile);
    Label6->hide();
    Button2->setEnabled(true);
    Button3->setEnabled(true);
    return printed;
}

void TPrintWindowA::Button3Click()
{
    close();
}

// A zoom out of range refuses this attempt: with "1" in the box the message appears and the box is
// set to 2, so the next attempt passes this check.
bool TPrintWindowA::FormCloseQuery()
{
    if (Report.ParameterPrinting)
        return false;
    ComboBox1Exit();
    return !ZoomInvalid;
}

// Gives back the print commands that FormShow switched off. Clearing m_stale keeps a busy period
// that ends later from rebuilding a hidden report, and page 1 is set after hiding so that the jump
// is not seen.
void TPrintWindowA::FormClose()
{
    m_stale = false;
    if (Hooks.SetPrintCommandsEnabled)
        Hooks.SetPrintCommandsEnabled(true);
    hide();
    QRPreview1->setCurrentPage(1);
}

void TPrintWindowA::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(e);
}

// Fits the page anew at each size change, which replaces a zoom typed before; until the first fit
// there is nothing to follow.
void TPrintWindowA::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (PageFitted)
        FitPreviewWidth();
}

void TPrintWindowA::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        MainData.ParaTableAct = false;
}


} // namespace qvl
