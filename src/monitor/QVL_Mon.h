#pragma once
// The monitoring window "Monitoring": ten channel rows (item, unit change,
// multiplier, offset, colour), the chart with one series per channel, the
// value boxes, the alarm and trip display, and the settings it keeps in the
// program ini [Monitor]. It lives for the program's whole life; closing it
// hides it. The catalogue of what the drive type can monitor comes from the
// type's Info.ini (monitor/MonitorCatalogue.h), the value rules from
// monitor/MonitorValues.h. The main window reaches it through `Monitoring`
// and installs what the window asks of it (its menu commands).

#include <QString>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "comm/CommState.h"
#include "monitor/ContinuousRecording.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/MonitorChart.h"
#include "monitor/MonitorDriveCommands.h"
#include "monitor/MonitorSampleReader.h"
#include "monitor/MonitorValues.h"
#include "platform/MessageService.h"

class QAction;
class QChart;
class QChartView;
class QCheckBox;
class QGraphicsSimpleTextItem;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QValueAxis;

namespace qvl {

// Sets `box` to `on` and runs `handler`, the handler its toggled signal runs,
// once: through the signal when the state changes, directly when it stays.
void SetCheckedAndHandle(QCheckBox *box, bool on, const std::function<void()> &handler);

class TMonitoring : public QWidget {
    Q_OBJECT

public:
    using MonitorSelect = qvl::MonitorSelect;

    explicit TMonitoring(QWidget *owner = nullptr);
    ~TMonitoring() override;

    // What the window asks of the main window, installed by it.
    struct MainWindowHooks {
        // The "Monitor" command and its tool button (catalogue loaded or not).
        std::function<void(bool enabled)> SetMonitorCommandsEnabled;
        // The top menu "Monitor" while the window shows.
        std::function<void(bool enabled)> SetMonitorMenuEnabled;
        // The main window's help contents.
        std::function<void()> ShowHelp;
        // Where the window docks: the main window's frame.
        std::function<QRect()> MainFrame;
    } Hooks;

    // --- Creation, show, activation (docking, texts, catalogue, settings) ---
    void FormCreate();
    void FormShow();
    void FormActivate();
    // The close query: refused during a run or while a field is invalid; the
    // port is closed either way.
    bool FormCloseQuery();
    void FormClose();
    void FormDeactivate();
    void PageControl1Change();
    // True when the key was swallowed (menu and function keys during a run).
    bool FormKeyDown(int key);

    // --- Texts, catalogue, settings -----------------------------------------
    void ApplyMonitorLanguage();
    void LoadMonitorItemList();
    void LoadMonitorSettings();
    // The settings as the fields hold them.
    MonitorSettings CurrentSettings() const;
    void SaveMonitorSettings(bool withScope);

    // --- Reads and scaling --------------------------------------------------
    // One read of MonSelect[i]; Link.CommError holds the status.
    QString ReadMonitorItem(int i);
    // Alarm word and trip code: a failed read keeps the display as it was
    // and counts the error in Label_ErrNo.
    void ShowAlarmWord();
    void ShowTripCode();
    double ConvertMonitorUnit(int i, double x) const;
    // The value with the decimals of parameter `paraIndex`'s "Mul"; for
    // channel i that is MonSelect[i].ParaIndex, not i.
    QString FormatMonitorValue(int paraIndex, double x) const;
    void UpdateCurrentVoltageBase();
    void MeasureReadTime();
    // Places TrigMak on the level of Edit3.
    void PlaceTriggerMarker();

    // --- The run ------------------------------------------------------------
    // Start: the checks, the settings taken, the lock of the window and of
    // the program (Monitor.MonitorRunning), the run, the work after it.
    void MonStartClick();
    // Stop: the run ends after its current sample.
    void MonStopClick();
    // The sampling loop of a normal run: five samples per division on a
    // fixed grid of deadlines; between samples events run, so Stop and the
    // drive commands act.
    void RunNormalMonitoring();
    // The sampling loop of a level-trigger run, in place of the normal loop
    // when the trigger is on (and continuous monitoring is off). It leaves
    // Triggered, TriggerShift (after a fired trigger the trigger sample,
    // time 0), PointsTaken, SampleTimes, the series and the sample table.
    void RunTriggerMonitoring();
    // The sampling loop of a continuous run, in place of the other loops
    // when continuous monitoring is on: the recording file that Start chose
    // gets every sample. A file that can no longer be written ends the run
    // and is reported.
    void RunContinuousMonitoring();
    // The channels as a run takes them at Start.
    RunChannels TakeRunChannels() const;
    // Channel i is checked and shown: a run reads and records it. A checked
    // channel whose row the alarm word or the trip code took over is not.
    bool ChannelInUse(int i) const;
    // The Display tab for a normal or triggered run.
    void SetNormalLayout();
    // The time base's arrows and the opening of a monitor file: usable in
    // the normal layout, not in the continuous one.
    void EnableLayoutControls();
    void LockControlsForRun();
    void UnlockControlsAfterRun();
    // The drive's run and stop commands (FA10/FA11). During a run they are
    // sent between two samples at once; outside a run over a link of their
    // own. A failed write is reported (message 3).
    void DriveRun();
    void DriveStop();
    // The bottom axis' labels: the time at every division of what the chart
    // shows.
    void BuildTimeAxisLabels();
    // The time base of what the chart shows: the recording's (Start and
    // Open set it, Label_TimeVal shows it) or, before any, the field's.
    float ChartTimePerDiv() const;
    // That time base as shown: the recording's label or the field's text.
    QString ChartTimePerDivText() const;
    // Whether sample `index` of channel c was not read (its table cell holds
    // the error text or nothing): its point is drawn with a stand-in value.
    bool SampleNotRead(int c, int index) const;
    // Whether the chart shows a continuous recording (or, before any, the
    // continuous layout's labels).
    bool ChartContinuous() const;
    // The point of time 0 when it is a trigger point: the trigger sample of
    // a fired triggered run or of an opened file, while Trigger is checked;
    // -1 otherwise (time 0 is then point 0).
    int TriggerPoint() const;
    // A recording's time base, from Start or Open: it stays with the
    // recording whatever the fields say afterwards.
    void SetRecordingTimeBase(const QString &secondsPerDiv, bool continuous);
    // After a run or an Open: the whole recording in view from its first
    // point, the scope at 100 %.
    void ShowWholeRecording();
    // Outside a run, on every activation: the alarm word and the trip code
    // take the places of CH10 and CH9 when their options are on.
    void SetupAlarmTripItems();
    // The zoom switch: with it on (checked and enabled), clicks on the chart
    // zoom; the chart's cursor tells which mode holds.
    void CheckBoxZoomClick();
    // A click on the chart in zoom mode at x (pixels of the chart view): the
    // right button widens the view, any other narrows it, around x.
    void Chart2ClickBackground(bool rightButton, double x);
    // The point of channel `channel`'s series nearest to screen X `screenX`
    // (in the chart's coordinates); -1 when there is none.
    int FindNearestPoint(double screenX, int channel) const;
    // The readout of one clicked point of a channel.
    void Chart2ClickSeries(int channel, int index);
    // A press on the chart outside zoom mode: below the plot, the readout of
    // every checked channel at that place.
    void Chart2MouseDown(Qt::MouseButton button, QPointF pos);
    // Whether the view may pan to [min, max].
    bool Chart2AllowScroll(double min, double max) const;
    // The plot follows the chart's size; places the trigger marker and the
    // status labels against the plot.
    void Chart2Resize();
    // Shows a text in one of the status labels on the chart and lays them
    // out again for it: each shows its whole text.
    void SetChartLabel(QLabel *label, const QString &text);
    // Shows a value in a channel's value box: whole, or from its start with
    // the whole value in the box's hint.
    void ShowValue(int channel, const QString &text);
    // Shows a readout; replaceable for tests.
    std::function<void(const QString &)> ShowReadout;
    // The up-downs of the range, time base and scope fields.
    void XValMinDummyChange();
    void XValMaxDummyChange();
    void TimeValDummyChange();
    void UpDownSPDClick();
    void UpDownZoomClick();
    void InvRunClick() { DriveRun(); }
    void InvStopClick() { DriveStop(); }

    // --- Level trigger and continuous monitoring ----------------------------
    // Whether Start may begin a level-trigger run: the trigger source channel
    // must be one of the selected channels, or it would never be read. Shows
    // the refusal (error icon) and returns false otherwise.
    bool TriggerStartAllowed();
    // The timing figures from the options and the points per channel:
    // recording time, sample period, decimation, size estimate, the time
    // labels and the seconds per division (the result, also shown in
    // ContTimeVal).
    int UpdateContinuousTiming();
    // The Display tab for continuous monitoring (SetNormalLayout undoes it).
    void SetContinuousLayout();
    // The start box and the choice of the recording file, with its header
    // written; called by Start before it clears the last run, so that a
    // cancelled choice leaves it as it was. False when cancelled or when the
    // file could not be created (reported).
    bool PrepareContinuousRecording();
    // The recording file's header for the channels and the timing figures
    // as they stand.
    RecordingHeader recordingHeader() const;
    // Channel i's last value in the sample table; 0 when it holds none.
    double lastTableValue(int i) const;
    // Connects the trigger controls' events to the handlers below: the
    // Trigger check box, the channel labels, the source and slope displays,
    // the level up-down and the level marker's mouse.
    void InstallTriggerControls();
    void TriggerClick();
    // A click on channel `channel`'s trigger label.
    void AryTrgCHClick(int channel);
    void TrgCHDispDblClick();
    void Image6DblClick();
    void TrigSlopeChange();
    // The level up-down stepped to `position` (thousandths): the level field
    // takes it and is checked.
    void TrigLvlStep(int position);
    void Edit3DummyChange();
    void TrigLvlClick();
    // The marker's mouse, `y` within the marker.
    void TrigMakMouseDown(int y);
    void TrigMakMouseMove(int y);
    void TrigMakMouseUp(int y);

    // --- Channel rows -------------------------------------------------------
    // Every change of a channel box's state (a click, a key, a screen
    // reader) applies the selection.
    void AryCheckBoxClick();
    // Checks or unchecks channel i's box without applying the selection: for
    // code that sets several and then runs AryCheckBoxClick once, so that no
    // passing selection changes the time base.
    void SetChannelChecked(int i, bool checked);
    void AryMonNameChange(int i);
    void AryDispClick(int i);
    void AryTCMaxExit(int i);
    void AryUpDownChangingEx(int i, int newPosition);
    void AryPlusExit(int i);
    void AryOUpDownChangingEx(int i, int newPosition);
    void AryMonCHSetDblClick(int i);
    // The colour of channel i's swatch (0x00BBGGRR) and setting it on the
    // swatch, the series and the value box.
    int SwatchColor(int i) const { return m_swatch[i]; }
    void SetChannelColor(int i, int bgr);

    // --- Time base, zoom, range and trigger fields: the checks they need
    // here (the rest of their behaviour comes with the run) --------------
    void TimeValExit();
    void ZoomValExit();
    void XValMinExit();
    void XValMaxExit();
    void Edit3Exit();
    void Edit4Exit();

    // Picks a colour; replaceable for tests. False when cancelled.
    std::function<bool(int current, int *chosen)> ChooseColor;

    // --- Controls -----------------------------------------------------------
    QTabWidget *PageControl1;
    QWidget *TabSheet2, *TabSheet1, *TabSheet3;
    QChartView *Chart2;
    QChart *Chart;
    // The bottom axis counts points; its labels are drawn under the plot
    // (placeTimeLabels), its grid stands at the labelled divisions.
    QValueAxis *BottomAxis, *LeftAxis;
    QLabel *Label_Alarm, *Label_Trip, *Label_Wait, *Label_Err, *Label_ErrNo, *Label_TimeVal, *Label_TimeUnit2;
    QLabel *TrigMak;
    // Beside the chart: the value boxes.
    QWidget *ValuePanel;
    QLabel *Label_Trg, *Label_Monitor;
    QLineEdit *XValMax, *XValMin, *XValMaxDummy, *XValMinDummy;
    QSpinBox *UpDownXValMax, *UpDownXValMin;
    QLineEdit *TimeVal, *TimeValDummy, *ContTimeVal;
    QSpinBox *UpDownSPD;
    QLineEdit *ZoomVal;
    QSpinBox *UpDownZoom;
    QCheckBox *CheckBoxZoom;
    QLabel *Label_Max, *Label_Min, *Label_Time, *Label_TimeUnit, *Label_Zoom, *Label21;
    QCheckBox *Trigger;
    QLabel *Label_CH, *TrgCHDisp, *Label_Slope, *Image6;
    QLabel *CntMonDisp;
    QProgressBar *ProgressBar1;
    QLabel *CntLeftTime, *Label_Slash, *CntAllTime, *Label_Left;
    QPushButton *MonStart, *MonStop, *MonFileOpen, *MonFile, *MonPrint, *FreeMemo;
    QLabel *Label1;
    QLineEdit *Edit2;
    QLabel *Label_Unit, *Label_Multi, *Label_Offset, *Label_Color;
    QGroupBox *GroupBoxTrg;
    QLabel *Label_TrgLvl, *Label_TrgPos;
    QLineEdit *Edit3, *Edit3Dummy, *Edit4;
    QSpinBox *TrigLvl, *TrigPos;
    QLineEdit *Edit1;
    QSpinBox *UpDown1;
    QLabel *Label2;
    QTableWidget *ArySeriesBaseGrid;
    QMenu *PopupMenuDrive;
    QAction *InvRun, *InvStop;

    // Hidden lists and flags.
    QStringList AryMonNo;
    QStringList UnitBuff0, UnitBuff1, UnitBuff2, fc91BuffNo, fc91Buff, fc90BuffNo, fc90Buff;
    QStringList InvInfItem, InvInfComNo;
    ComboList TrigCh, TrigSlope;
    bool AlarmChk = false, TripChk = false, TripDatas = false, Tripped = false, SeriesClrOnActive = false;
    QStringList FileBuff1, FileBuff2, FileBuff3, Memo1;
    QString Label_Buff, Label_TrgSourse, Label_TrgSlope;
    FileDialogRequest OpenDialog1, SaveDialog1, SaveDialog2, SaveDialog3;

    // Channel rows.
    QLineSeries *ArySeries[10] = {};
    QCheckBox *AryCheckBox[10] = {};
    QComboBox *AryMonName[10] = {};
    QCheckBox *AryDisp[10] = {};
    QLineEdit *AryTCMax[10] = {};
    QSpinBox *AryUpDown[10] = {};
    QLineEdit *AryPlus[10] = {};
    QSpinBox *AryOUpDown[10] = {};
    QFrame *AryColor[10] = {};
    QLabel *AryMonCHSet[10] = {};
    QLabel *AryTrgCH[10] = {};
    QLineEdit *AryValue[10] = {};
    QLabel *AryUnit[10] = {};
    QPlainTextEdit *AryTrigBuff[10] = {};

    // --- Instance data ------------------------------------------------------
    bool MonItemsAvailable = false;
    // Catalogue items that can be read (a valid code in the parameter table).
    QList<bool> ItemAvailable;
    int BitLevel = 0;
    int SampleTimes[11000] = {};
    bool StopRequest = false;
    bool MarkerDragging = false;
    bool LinkOk = false;
    bool InvalidInput = false;
    bool PendingRun = false, PendingStop = false;
    int SampledCount = 0;
    int UsableChannels = 10;
    int SelectedCount = 0;
    int MonItemCount = 0;
    int FA11Index = -1, FA10Index = -1;
    float TriggerLevel = 0;
    int MarkerHalfHeight = 0;
    int CntMonMinutes = 0, CntMonSmpTime = 0, CntMonDecimation = 0;
    int MinReadPeriod = 0;
    int VisibleEnd = 0;
    int TriggerChannel = 0;
    int TripCodeCount = 0;
    int ReadTime = 0;
    qint16 TriggerOffset = 0;
    float SecondsPerDiv = 0;
    double TriggerMultiplier = 0;
    QString MonComNo[10];
    QString IdleValueText;
    QString CaptionBase;
    QString CntMonFile, CntMonSizeText;
    QString LastXValMax, LastXValMin, LastTrigLevelText;
    int MarkerGrabY = 0, MarkerMoveY = 0;
    int PointsPerChannel = 0;
    // Sample rows of the last run or opened file; kept here (up to 10000),
    // not in the up-down UpDown1, whose range ends at 1251.
    int PointsTaken = 0;
    // The samples of the last run (not a continuous one, which is written
    // as it runs) are in no file yet: a Save As as a monitor file or a CSV
    // table, or an opened file, ends that.
    bool RecordingUnsaved = false;
    qint16 MonOffset[10] = {};
    float MonMulti[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    qint16 ClickedOffset = 0;
    MonitorSelect MonSelect[13];
    // After a level-trigger run that fired (Triggered), or an opened file
    // of one, the trigger sample: time 0 of the recording, in the table, on
    // the axis, in the readouts and in the reports.
    int TriggerShift = 0;
    bool Triggered = false;
    // The series' value lists grow by this many points at once.
    int SeriesGrowthStep = 1000;
    // The plot rectangle: top and bottom in pixels of the chart, following
    // its size. The plot's top leaves room for half the top value label,
    // which the chart hides when it would reach above the view.
    int PlotTop = 22, PlotBottom = 262;
    // The time base of the recording on the chart in seconds per division
    // (0: none yet), and whether a continuous run made it.
    float RecordingTimeBase = 0;
    bool RecordingContinuous = false;

    // Where this window's message boxes go.
    static Placement boxPlacement() { return Placement::mainWindow(); }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

public:
    // Helpers the run modes share.
    void buildDisplayTab();
    void buildSettingTab();
    void buildChannelRows();
    // A failed check: the box with `text`, focus back to the field.
    void refuseField(QWidget *field, const QString &text);
    // Shows a checked channel field's text and position; false, after the
    // box, when the check refused it.
    bool acceptFieldCheck(QLineEdit *field, QSpinBox *stepper, const FieldCheck &r);
    // Checks and applies the value range's lower or upper end.
    void CheckValueRangeEnd(bool upper);
    // Recomputes channel i's points from the sample table (AryDispClick steps
    // 2 to 4); with `zeros` also the points whose value is 0.
    void recomputePoints(int i, bool zeros);
    void showError(int count);
    // A trip code read: its name shown; a code above 0 marks the trip and,
    // with the trip report on, ends the run after its sample.
    void showTrip(const QString &text, bool tripped);
    QString unitOnText(int i) const;
    DriveCommandRows driveCommandRows() const;
    // Sends what DriveRun and DriveStop left for the running loop; a failed
    // write is reported.
    void sendPendingDriveCommands(int base);
    // A recording file that could not be written, with the reason.
    void reportRecordingFailure(const QString &path, const QString &error);
    // Before a run: each selected channel's series shown and its value box
    // idle. After it (every way out): the series get the run's points, the
    // drive commands left are dropped and the program is let back onto the
    // link.
    void startChannels();
    void endRun();
    void driveCommand(bool run);
    void setSampleCell(int column, int row, const QString &text);
    // A point of the running recording for channel i.
    void addRunPoint(int i, const QPointF &p);
    // Shows the points that arrived at the display's pace (at once with
    // `now`): the view follows the newest point and the traces are drawn
    // anew.
    void showRunPoints(bool now = false);
    // Draws the time labels under the plot for the shown part of the axis;
    // the labels are measured again only when they changed.
    void placeTimeLabels();
    // Places the status labels on the chart against the plot and their texts.
    void placeChartLabels();
    // Places the value boxes beside the chart, wide enough for their values
    // and units.
    void placeValueColumn();
    // The room for text inside a value box.
    int valueRoom(const QLineEdit *box) const;

    // The readout text of sample `index` of channel c (unit optional).
    QString readoutValue(int c, int index, bool withUnit) const;

    // Run state the run modes share.
    int m_swatch[10] = {};
    int m_errors = 0;
    // The recording file that Start chose for a continuous run.
    std::unique_ptr<PreparedRecording> m_prepared;
    // The channels of the current (or last) run, as it took them at Start.
    RunChannels m_runChannels;
    // The points of the running recording: drawn over the plot while it runs
    // (the view follows the newest point and cannot be moved meanwhile) and
    // handed to the series when it ends.
    QList<QPointF> m_runPoints[10];
    // How many of the run's points the chart has shown.
    qsizetype m_shownUpTo[10] = {};
    // When the chart was last given points (program clock).
    quint32 m_lastShown = 0;
    bool m_shownOnce = false;
    // Empties the run's points and the series for a new run.
    void startRunPoints();
    // Gives every series the whole run; each run mode does at its end.
    void finishRunPoints();
    // The time labels and their drawn texts (the first m_timeLabelsDrawn of
    // the items; the rest are kept hidden for later).
    QList<TimeAxisLabel> m_timeLabels;
    QList<QGraphicsSimpleTextItem *> m_timeLabelItems;
    int m_timeLabelsDrawn = 0;
    // The grid lines at the divisions.
    class TimeGrid;
    TimeGrid *m_timeGrid = nullptr;
    // The running recording's traces over the plot.
    class RunTrace;
    RunTrace *m_runTrace = nullptr;
    // What was measured of the labels: the list measured (shared, so that a
    // change of m_timeLabels shows), their widest text, the points between
    // two texts and each label's place among the texts (-1: none).
    QList<TimeAxisLabel> m_measuredLabels;
    double m_labelWidest = 0;
    double m_labelSpacing = 0;
    QList<int> m_labelOrdinal;
    // Panning with the right button held: where it started.
    bool m_panning = false;
    double m_panStartX = 0, m_panMin = 0, m_panMax = 0;
private:
    bool m_checking = false;
    // No read of CH2's item succeeded at the last measure, and that was said.
    bool m_noReadSaid = false;
    bool m_created = false;
};

// The window, for the program's life; null until the program entry makes it.
extern TMonitoring *Monitoring;

// The main window's and the parameter table's Inverter Run (Shift+F9) and
// Inverter Stop (F9): the monitoring window's drive commands while it shows.
void MonitoringInverterRun();
void MonitoringInverterStop();

} // namespace qvl
