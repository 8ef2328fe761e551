#pragma once
// The monitor print window "Preview and Print" (PrintWindowM): the monitor
// report of the last recording in a preview, zoomed, limited to a time
// range (the chart is redrawn over that range for the picture and restored)
// and printed on the page setup's printer or into a PDF file. Made once at
// start-up, docked under the main window and hidden until the monitoring
// window's Print shows it.

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "print/MonitorReport.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

namespace qvl {

class TMonitoring;

class TPrintWindowM : public QWidget {
    Q_OBJECT

public:
    explicit TPrintWindowM(QWidget *owner = nullptr);
    ~TPrintWindowM() override;

    struct MainWindowHooks {
        std::function<QRect()> MainFrame;
    } Hooks;

    QPrintPreviewWidget *QRPreview1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QComboBox *ComboBox1;
    QLineEdit *Edit1, *Edit2;
    QPushButton *Button1, *Button2;

    int LastZoom = 100;
    std::array<double, 9> ColumnRatios{};
    double ShownStartTime = 0, ShownEndTime = 0;
    double AxisSavedMin = 0, AxisSavedMax = 0;
    bool ZoomInvalid = false;
    // The chart picture of the report, taken in memory.
    QImage ChartPicture;
    // The number of points of the last run, as handed over by the Print button.
    int LastSampleIndex = 0;

    void FormCreate();
    void ApplyPrintMonLanguage();
    void StoreMonitorColumnRatios();
    // Shows the window for monitoring window `m` and prepares the report.
    void ShowReport(TMonitoring &m);
    void FormShow();
    // Prepares the report from the monitoring window into the preview.
    void PrepareReport();
    void ComboBox1Change();
    bool ComboBox1Exit();
    // The time range edits: true when the range was taken.
    bool Edit1Exit();
    bool Edit2Exit();
    // Print: false when nothing was printed.
    bool Button1Click();
    bool FormCloseQuery();
    // The time per division of the monitoring window, seconds.
    double timePerDivision() const;
    bool triggerShifted() const;
    const MonitorReportDocument *document() const { return m_doc.get(); }

    std::function<QString()> ChoosePdfFile;

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool rangeExit(TimeRangeEdit leaving);
    void takeChartPicture();
    // Notes the monitoring chart's shown range: the one a range picture and
    // the closing restore, and the bounds of the time range fields.
    void noteShownRange();
    MonitorReportContent content() const;
    void paintPreview(QPrinter *printer);
    void setControlsEnabled(bool enabled);
    TMonitoring *m_mon = nullptr;
    std::unique_ptr<QPrinter> m_previewPrinter;
    std::unique_ptr<MonitorReportDocument> m_doc;
    bool m_checking = false;
    bool m_axisSaved = false;
};

extern TPrintWindowM *PrintWindowM;

// The monitoring window's Print: hands the points of the last run and the
// chart picture to the monitor print window, shows it and prepares the report.
void MonPrintClick(TMonitoring &w);

} // namespace qvl
