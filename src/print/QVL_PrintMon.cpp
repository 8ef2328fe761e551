/*
 * Shows the monitor report of a monitoring window in a print preview and prints the same document.
 * The chart is grabbed into a picture, content() joins it with the channels' samples and the
 * window's settings, and the document made from that is painted into the preview and onto the
 * printer alike. ShowReport has to come first, because it sets the monitoring window that
 * everything else reads. A time range entry moves the live chart's axis for one picture and puts
 * back the range noted at showing. m_checking keeps a message box from starting a second field
 * check.
 */
#include "print/QVL_PrintMon.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QValueAxis>
#include <QVBoxLayout>

#include "model/Datas.h"
#include "model/Language.h"
#include "monitor/MonitorChart.h"
#include "monitor/MonitorValues.h"
#include "monitor/QVL_Mon.h"
#include "platform/HiddenCommands.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "print/PageSetup.h"
#include "print/PreviewParts.h"
#include "print/QVL_Print.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

// Null until the window is made; MonPrintClick then does nothing.
TPrintWindowM *PrintWindowM = nullptr;

TPrintWindowM::TPrintWindowM(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("PrintWindowM"));
    setWindowTitle(QStringLiteral("Preview and Print"));
    setMinimumSize(639, 403);
    resize(739, 376);
    ChoosePdfFile = ChoosePdfFileName;

    QRPreview1 = MakeReportPreview(this, &m_previewPrinter);
    // The preview pulls its pages: updatePreview() emits this signal, and paintPreview answers it
    // from m_doc.
    connect(QRPreview1, &QPrintPreviewWidget::paintRequested, this, &TPrintWindowM::paintPreview);

    auto named = [](QWidget *w, const char *name) { w->setObjectName(QString::fromLatin1(name)); };
    Label1 = new QLabel(QStringLiteral("Scale"), this);
    named(Label1, "Label1");
    ComboBox1 = MakeZoomBox(this, [this] { ComboBox1Change(); });
    ComboBox1->setCurrentText(QStringLiteral("100"));
    WatchZoomBox(ComboBox1, [this] { ComboBox1Exit(); });
    Label2 = new QLabel(QStringLiteral("(%)"), this);
    named(Label2, "Label2");
    Label4 = new QLabel(QStringLiteral("Time range"), this);
    named(Label4, "Label4");
    Edit1 = new QLineEdit(this);
    named(Edit1, "Edit1");
    Edit1->setFixedWidth(65);
    // Enter and the loss of focus in the field reach eventFilter, which runs the range check.
    Edit1->installEventFilter(this);
    Label6 = new QLabel(QStringLiteral("(s)"), this);
    named(Label6, "Label6");
    Label5 = new QLabel(QStringLiteral("~"), this);
    named(Label5, "Label5");
    Edit2 = new QLineEdit(this);
    named(Edit2, "Edit2");
    Edit2->setFixedWidth(65);
    Edit2->installEventFilter(this);
    Label7 = new QLabel(QStringLiteral("(s)"), this);
    named(Label7, "Label7");
    Label3 = MakePrintingLabel(this, "Label3");
    Button1 = new QPushButton(QStringLiteral("Print"), this);
    named(Button1, "Button1");
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    named(Button2, "Button2");
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { close(); });
    offWhileHidden(*this, {Button1, Button2});

    auto *panel = new QWidget(this);
    named(panel, "Panel1");
    panel->setFixedHeight(36);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 4, 8, 4);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, ComboBox1, Label2, Label4, Edit1, Label6, Label5,
                                                       Edit2, Label7, Label3})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(Button1);
    row->addWidget(Button2);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The stretch of 1 gives the preview all the spare height; the panel below stays 36 high.
    column->addWidget(QRPreview1, 1);
    column->addWidget(panel);
}

TPrintWindowM::~TPrintWindowM()
{
    if (PrintWindowM == this)
        PrintWindowM = nullptr;
}

void TPrintWindowM::FormCreate()
{
    if (App.StartupAbort)
        return;
    // The window goes right below the main frame and fills a height of 480 with it, but is at
    // least 403 high: a frame 50 high gives 430, one 120 high gives 403 instead of 360.
    if (Hooks.MainFrame) {
        const QRect m = Hooks.MainFrame();
        setGeometry(m.left(), m.top() + m.height(), qMax(639, m.width()), qMax(403, 480 - m.height()));
    }
    ApplyPrintMonLanguage();
    StoreMonitorColumnRatios();
}

// Takes the texts from the "Print" section. The keys do not follow the member names everywhere:
// Label3, the printing notice, reads the key "Label2".
void TPrintWindowM::ApplyPrintMonLanguage()
{
    const QString s = QStringLiteral("Print");
    auto t = [&s](const char *key, const char *def) {
        return LangText(s, QString::fromLatin1(key), QString::fromLatin1(def));
    };
    setWindowTitle(t("Form", "Preview and Print"));
    Label1->setText(t("Label1", "Scale"));
    Label3->setText(t("Label2", "Printing..."));
    Label4->setText(t("Label4", "Time range"));
    Button1->setText(t("Button1", "Print"));
    Button2->setText(t("Button2", "Cancel"));
}

void TPrintWindowM::StoreMonitorColumnRatios()
{
    ColumnRatios = MonitorColumnRatios();
}

// Switches the zoom box and both buttons together; the time range fields keep their state.
void TPrintWindowM::setControlsEnabled(bool enabled)
{
    ComboBox1->setEnabled(enabled);
    Button1->setEnabled(enabled);
    Button2->setEnabled(enabled);
}

// Without a monitoring window, or with a time base of 0 or less, the result is 1, so that the
// products in noteShownRange do not shrink the range to nothing.
double TPrintWindowM::timePerDivision() const
{
    if (!m_mon)
        return 1;
    // The time base of the recording on the chart.
    const float d = m_mon->ChartTimePerDiv();
    return d > 0 ? d : 1;
}

// True when the trigger is switched on and has also fired. Times then count from TriggerShift
// instead of from the axis zero, both in the fields and in the picture's range.
bool TPrintWindowM::triggerShifted() const
{
    return m_mon && m_mon->Trigger->isChecked() && m_mon->Triggered;
}

// Grabs the chart as it stands at the moment of the call, so a range must be set on the axis
// before. Without a monitoring window the old picture stays.
void TPrintWindowM::takeChartPicture()
{
    // Rendered in memory: the clipboard is neither read nor written.
    if (m_mon)
        ChartPicture = m_mon->Chart2->grab().toImage();
}

// Keeps a pointer to `m` beyond the call, as later range entries, preparations and the closing use
// it; `m` has to live as long. The pointer and the point count are set before the picture is taken
// and the report is prepared, which read them.
void TPrintWindowM::ShowReport(TMonitoring &m)
{
    m_mon = &m;
    LastSampleIndex = m.PointsTaken;
    takeChartPicture();
    if (!isVisible()) {
        show();
        FormShow();
    } else {
        // Shown again from the monitoring window, whose chart may have run
        // or moved meanwhile: its range now is the one to come back to.
        noteShownRange();
    }
    raise();
    activateWindow();
    PrepareReport();
}

// The controls stay off from here until PrepareReport has filled the preview.
void TPrintWindowM::FormShow()
{
    setControlsEnabled(false);
    ZoomInvalid = false;
    noteShownRange();
}

// Turns the axis range into seconds, one axis unit being a fifth of a division. With 0.1 s per
// division, an axis of 0 to 50 and a shift of 10, the start is (0 - 10) * 0.1 * 0.2 = -0.2 s and
// the end is 0.8 s. Setting m_axisSaved is what allows rangeExit and FormCloseQuery to restore the
// axis.
void TPrintWindowM::noteShownRange()
{
    if (!m_mon)
        return;
    const double d = timePerDivision();
    m_axisSaved = true;
    AxisSavedMin = m_mon->BottomAxis->min();
    AxisSavedMax = m_mon->BottomAxis->max();
    const double shift = triggerShifted() ? m_mon->TriggerShift : 0;
    ShownStartTime = (AxisSavedMin - shift) * d * 0.2;
    ShownEndTime = (AxisSavedMax - shift) * d * 0.2;
    // The fields show up to seven significant digits, while the bounds for the check keep their
    // full precision.
    Edit1->setText(QString::number(ShownStartTime, 'g', 7));
    Edit2->setText(QString::number(ShownEndTime, 'g', 7));
}

// Collects the report's data anew at each call. Without a monitoring window it holds just the
// headings, the picture, the time stamp and the notices.
MonitorReportContent TPrintWindowM::content() const
{
    MonitorReportContent c;
    c.headings = MonitorReportHeadings();
    c.chart = ChartPicture;
    c.stamp = QDateTime::currentDateTime();
    c.noFitNotice = ReportNoFitNotice();
    c.noRoomNotice = MonitorNoRoomNotice();
    if (!m_mon)
        return c;
    TMonitoring &m = *m_mon;
    QList<MonitorReportChannel> channels;
    // An entry is appended for each of the ten channels, even when its controls are missing, so
    // that a position in the list remains the channel's number.
    for (int i = 0; i < 10; ++i) {
        MonitorReportChannel ch;
        // isHidden() looks at the box's own flag, so a channel still counts while the whole
        // monitoring window is out of sight.
        ch.active = m.AryCheckBox[i] && m.AryCheckBox[i]->isChecked() && !m.AryCheckBox[i]->isHidden();
        if (m.ArySeries[i]) {
            ch.color = m.ArySeries[i]->color();
            for (const QPointF &p : m.ArySeries[i]->points()) {
                // The values and the unread flags grow in step, one pair per point. The x value is
                // rounded because SampleNotRead is asked by whole sample number.
                ch.y.append(p.y());
                ch.unread.append(m.SampleNotRead(i, qRound(p.x())));
            }
        }
        ch.title = m.AryMonName[i] ? m.AryMonName[i]->currentText() : QString();
        ch.multiText = m.AryTCMax[i] ? m.AryTCMax[i]->text() : QString();
        ch.offsetText = m.AryPlus[i] ? m.AryPlus[i]->text() : QString();
        ch.unitCaption = m.AryUnit[i] ? m.AryUnit[i]->text() : QString();
        // A factor of 0 is handed over as 1.
        ch.monMulti = m.MonMulti[i] != 0 ? m.MonMulti[i] : 1;
        ch.monOffset = m.MonOffset[i];
        channels.append(ch);
    }
    // Each channel keeps the decimals of the item it shows.
    c.rows = MonitorReportRows(channels, LastSampleIndex,
                               [&m](int ch, double x) { return m.FormatMonitorValue(m.MonSelect[ch].ParaIndex, x); });

    MonitorSettingsTexts s;
    const inverter &inv = Model.CurrentInverter;
    s.typeForm = inv.TypeForm + inv.CapaForm;
    s.timeCaption = m.Label_Time->text();
    s.timeValue = m.ChartTimePerDivText();
    s.timeUnit = m.Label_TimeUnit->text();
    s.zoomCaption = m.Label_Zoom->text();
    s.zoomValue = m.ZoomVal->text();
    s.zoomUnit = m.Label21->text();
    s.trigSourceCaption = m.Label_TrgSourse;
    s.trigSlopeCaption = m.Label_TrgSlope;
    s.trigLevelCaption = LangText(QStringLiteral("Monitor"), QStringLiteral("Label83"), QStringLiteral("Trigger Level"));
    s.trigDelayCaption = LangText(QStringLiteral("Monitor"), QStringLiteral("Label84"), QStringLiteral("Trigger Delay"));
    s.trigger = m.Trigger->isChecked();
    s.trigSource = m.TrigCh.Text();
    // The level's text is read from the tool tip of TrigMak, so whatever sets that tip also
    // decides what the report says.
    s.trigLevel = m.TrigMak->toolTip();
    s.trigSlope = m.TrigSlope.Text();
    s.trigDelay = m.Edit4->text();
    s.zoomPosition = m.UpDownZoom->value();
    s.memoLines = m.Memo1;
    c.header = FillMonitorReportHeader(PageSetup, s);
    return c;
}

// Reads the samples and settings again but not the chart: ChartPicture stays as last taken, so a
// chosen time range outlives a new preparation.
void TPrintWindowM::PrepareReport()
{
    MonitorPrintingScope printing;
    m_doc = std::make_unique<MonitorReportDocument>(content(), PageSetup);
    // This asks for the pages at once, so the new document must already be in m_doc.
    QRPreview1->updatePreview();
    ComboBox1Change();
    setControlsEnabled(true);
    Button1->setFocus();
}

// Draws nothing before the first preparation. A failure goes to the log without a box.
void TPrintWindowM::paintPreview(QPrinter *printer)
{
    if (!m_doc)
        return;
    QString error;
    if (!PaintMonitorReport(*printer, *m_doc, &error))
        logWarning(QStringLiteral("The monitor report preview could not be drawn: ") + error);
}

// Changes of the text while a check is running are not applied as a zoom.
void TPrintWindowM::ComboBox1Change()
{
    if (!m_checking)
        ApplyZoomBox(ComboBox1, QRPreview1, LastZoom);
}

bool TPrintWindowM::ComboBox1Exit()
{
    // The box given back after the message leaves it again: no second check.
    if (m_checking)
        return !ZoomInvalid;
    ZoomInvalid = !CheckZoomBox(ComboBox1, QRPreview1, LastZoom, &m_checking);
    return !ZoomInvalid;
}

bool TPrintWindowM::Edit1Exit()
{
    return rangeExit(TimeRangeEdit::Start);
}

bool TPrintWindowM::Edit2Exit()
{
    return rangeExit(TimeRangeEdit::End);
}

// Checks both fields together; `leaving` says which one was left. A good range is shown on the
// live chart just long enough for the picture, then the report is prepared again. Returns false
// without a check while a message is open or before a range was noted.
bool TPrintWindowM::rangeExit(TimeRangeEdit leaving)
{
    if (m_checking || !m_mon || !m_axisSaved)
        return false;
    const TimeRangeResult r = CheckPrintTimeRange(Edit1->text(), Edit2->text(), leaving, ShownStartTime, ShownEndTime);
    if (r.check != TimeRangeCheck::Ok) {
        // The box and the setFocus below take the focus from a field, and that would start this
        // check again without the flag.
        m_checking = true;
        ShowPrintWindowError(r.check == TimeRangeCheck::NotANumber ? Model.InvalidInputMessage : Msg(41));
        (r.focus == TimeRangeEdit::Start ? Edit1 : Edit2)->setFocus();
        m_checking = false;
        return false;
    }
    TMonitoring &m = *m_mon;
    const double d = timePerDivision();
    const double shift = triggerShifted() ? m.TriggerShift : 0;
    // The picture of the range is labelled as the window labels its chart.
    m.BottomAxis->setRange(PrintTimeToAxis(r.start, d, shift), PrintTimeToAxis(r.end, d, shift));
    m.BuildTimeAxisLabels();
    takeChartPicture();
    // The noted range goes back, not the chosen one, so the next entry can again use the whole
    // range shown at first.
    m.BottomAxis->setRange(AxisSavedMin, AxisSavedMax);
    m.BuildTimeAxisLabels();
    PrepareReport();
    return true;
}

// Prints the document that the preview shows, without reading the monitoring window again.
bool TPrintWindowM::Button1Click()
{
    if (!m_doc)
        return false;
    bool printed = false;
    {
        MonitorPrintingScope printing;
        Label3->show();
        Button1->setEnabled(false);
        // The callback holds this by reference, so m_doc must not be replaced before
        // PrintOnChosenPrinter returns.
        const MonitorReportDocument &doc = *m_doc;
        printed = PrintOnChosenPrinter(
            windowTitle(), [&doc](QPagedPaintDevice &device, QString *e) { return PaintMonitorReport(device, doc, e); },
            ChoosePdfFile);
        Label3->hide();
        Button1->setEnabled(true);
    }
    // Runs after a cancelled or failed print too, and gives the report a new time stamp.
    PrepareReport();
    return printed;
}

// The chart gets its range back before the zoom is checked, so it is restored even when a bad zoom
// keeps the window open.
bool TPrintWindowM::FormCloseQuery()
{
    if (MonitorPrinting)
        return false;
    if (m_mon && m_axisSaved) {
        m_mon->BottomAxis->setRange(AxisSavedMin, AxisSavedMax);
        m_mon->BuildTimeAxisLabels();
    }
    ComboBox1Exit();
    return !ZoomInvalid;
}

void TPrintWindowM::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
}

// Runs the range check on Enter and on leaving, then passes the event on, so the field still
// handles it itself.
bool TPrintWindowM::eventFilter(QObject *watched, QEvent *e)
{
    const bool enter = e->type() == QEvent::KeyPress &&
                       (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Return ||
                        static_cast<QKeyEvent *>(e)->key() == Qt::Key_Enter);
    const bool left = e->type() == QEvent::FocusOut;
    if (enter || left) {
        if (watched == Edit1)
            Edit1Exit();
        else if (watched == Edit2)
            Edit2Exit();
    }
    return QWidget::eventFilter(watched, e);
}

void MonPrintClick(TMonitoring &w)
{
    if (!PrintWindowM)
        return;
    PrintWindowM->ShowReport(w);
}

} // namespace qvl
