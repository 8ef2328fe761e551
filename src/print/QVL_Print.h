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
    // rows counted anew) and shows it in the preview.
    void PrepareReport();
    void FitPreviewWidth();
    void ComboBox1Change();
    // The zoom check (2 .. 999); true when it passes.
    bool ComboBox1Exit();
    void BackClick();
    void NextClick();
    void Button1Click();
    // Print: the prepared pages on the page setup's printer, or into a PDF
    // file; then the report is prepared again. False when nothing was printed.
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
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void paintPreview(QPrinter *printer);
    void preparationEnded();
    void setControlsEnabled(bool enabled);
    void updatePageLabel();
    std::unique_ptr<QPrinter> m_previewPrinter;
    std::unique_ptr<ParameterReportDocument> m_doc;
    bool m_checking = false;
};

extern TPrintWindowA *PrintWindowA;

} // namespace qvl
