#pragma once
// The parameter print window "Preview and Print" (PrintWindowA): the
// parameter report of the open set in a preview, zoomed and paged through,
// printed on the printer of the page setup (or into a PDF file), and
// exported as a spreadsheet. Made once at start-up and hidden until the
// main window's Print command shows it; it is docked under the main window.

#include <QWidget>
#include <functional>
#include <memory>

#include "print/ReportPainter.h"

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QPagedPaintDevice;
class QPrinter;
class QPushButton;

namespace qvl {

class TPrintWindowA : public QWidget {
    Q_OBJECT

public:
    explicit TPrintWindowA(QWidget *owner = nullptr);
    ~TPrintWindowA() override;

    // What the window asks of the main window.
    struct MainWindowHooks {
        // The main window's print commands (Print, Page Setup) off while the window shows.
        std::function<void(bool enabled)> SetPrintCommandsEnabled;
        std::function<QRect()> MainFrame;
        std::function<void()> ShowHelp;
        // Before the report is prepared again for a changed table: the page
        // setup takes the comment of the set the table now holds.
        std::function<void()> TakeComment;
    } Hooks;

    QPrintPreviewWidget *QRPreview1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QComboBox *ComboBox1;
    QPushButton *Back, *Next, *Button1, *Button2, *Button3;

    bool PageFitted = false;
    int LastZoom = 100;
    bool ZoomInvalid = false;

    // The document the preview shows; null before the first preparation.
    const ParameterReportDocument *document() const { return m_doc.get(); }

    void FormCreate();
    // The Print command: shows the window and prepares the report into the preview.
    void ShowReport();
    void FormShow();
    void ApplyPrintLanguage();
    // Prepares the report from the current set, view and page setup (the
    // rows counted anew) and shows its first page in the preview at once;
    // the preview takes every page when the pending events have run
    // (preparing() until then). With `blockClosing` (the Print command) the
    // window refuses to close until then.
    void PrepareReport(bool blockClosing = true);
    bool preparing() const { return m_pendingFull; }
    // The table shows something new: while the window is shown, the report
    // is prepared again from the table once the pending events have run (at
    // the end of a drive operation that is running), when its content is no
    // longer the table's. The page shown stays where it can.
    void TableChanged();
    // Prepares the report again at once when the table's content is no
    // longer the preview's; true when it did.
    bool FollowTable();
    void FitPreviewWidth();
    void ComboBox1Change();
    // The zoom check (2 .. 999); true when it passes.
    bool ComboBox1Exit();
    void BackClick();
    void NextClick();
    void Button1Click();
    // Print: the report of the table as it is now (prepared again first
    // when the table has changed, so that the preview shows what is
    // printed) on the page setup's printer, or into a PDF file. False when
    // nothing was printed.
    bool Button2Click();
    void Button3Click();
    bool FormCloseQuery();
    void FormClose();

    // The PDF file to print into (replaceable for tests); empty: cancelled.
    std::function<QString()> ChoosePdfFile;

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void paintPreview(QPrinter *printer);
    void preparationEnded();
    void finishPreparation();
    void showDocument(ParameterReportContent content);
    void setControlsEnabled(bool enabled);
    void updatePageLabel();
    std::unique_ptr<QPrinter> m_previewPrinter;
    std::unique_ptr<ParameterReportDocument> m_doc;
    bool m_checking = false;
    bool m_firstPageOnly = false;
    bool m_pendingFull = false;
    // The table changed since the report was prepared; a check is pending.
    bool m_stale = false;
    bool m_followQueued = false;
    // The page to show again once a report prepared anew is in; 0: the first.
    int m_keepPage = 0;
};

extern TPrintWindowA *PrintWindowA;

// Prints through `paint` on the page setup's printer, or into a PDF file
// that `choosePdf` names when the page setup's printer is "Print to PDF".
// A missing printer or a failure is shown in a box. False when nothing was
// printed (also when the PDF name was cancelled).
bool PrintOnChosenPrinter(const QString &docName,
                          const std::function<bool(QPagedPaintDevice &, QString *)> &paint,
                          const std::function<QString()> &choosePdf);
// The PDF file name asked through the message service; empty when cancelled.
QString ChoosePdfFileName();

// The communication result window's Print: its report lines in a
// fixed-pitch font, the print title naming the job.
bool PrintResultText(const QString &text, const QString &title);

} // namespace qvl
