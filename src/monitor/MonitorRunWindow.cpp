// The monitoring window's side of its runs: Start and Stop, the window's
// state around a run, the view it installs for the runs of
// monitor/MonitorRuns.h and the channels it hands them, the alarm word and
// trip code set-up, and the drive's run and stop commands. Members of
// TMonitoring, kept apart from the rest of the window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <iterator>

#include "comm/Exchange.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "monitor/InverterInfoReports.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/MonitorDriveCommands.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorRuns.h"
#include "monitor/QVL_Mon.h"
#include "platform/Clock.h"
#include "platform/ProcessSignals.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

namespace {
// How soon a Start put off by an exchange on the line looks again.
constexpr int kStartAfterDrainMs = 50;
} // namespace

void TMonitoring::MonStartClick()
{
    // Pressed while an exchange drains the line for a late answer (an
    // assistive tool's press runs among what a drain lets run, the window's
    // read-time measure among them): the run waits for the exchange and
    // starts once the line is free.
    if (exchangeOnTheLine()) {
        QTimer::singleShot(kStartAfterDrainMs, this, [this] {
            if (MonStart->isEnabled() && !Monitor.MonitorRunning)
                MonStartClick();
        });
        return;
    }
    Model.WorkMode = 5;
    // A command asked for after the last run's final sample belongs to no run.
    PendingRun = false;
    PendingStop = false;
    LinkOk = CheckCommunication();
    if (!LinkOk) {
        showMessage(Msg(3), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
        return;
    }
    if (SampledCount < 1) {
        showMessage(Msg(49), Model.MsgBoxCaption, MsgIcon::Error, MsgButtons::Ok, boxPlacement());
        return;
    }
    const bool continuous = QVLOption.CntMon.Checked();
    const bool triggered = !continuous && Trigger->isChecked();
    // A trigger source that is not read could never fire.
    if (triggered && !TriggerStartAllowed())
        return;
    StopRequest = false;
    Monitor.MonitorRunning = true;
    Tripped = false;
    // The recording file is chosen before the last run is cleared, so that
    // a cancelled choice leaves it on the chart; the run flag is already set,
    // so the dialog's return does not check (and close) the link again.
    if (continuous && !PrepareContinuousRecording()) {
        Monitor.MonitorRunning = false;
        UpdateBusyLock();
        if (Link.CommPortOpen)
            CloseCommPort();
        return;
    }

    SetRecordingTimeBase(continuous ? ContTimeVal->text() : TimeVal->text(), continuous);
    Label_Err->hide();
    Label_ErrNo->hide();
    SetChartLabel(Label_ErrNo, QStringLiteral("0"));
    m_errors = 0;
    m_answersLateText.clear();
    UpdateBusyLock();

    startRunPoints();
    RecordingUnsaved = false;
    // Every column of the sample table: the time stamps and all ten channels.
    for (int r = 1; r <= PointsPerChannel && r < ArySeriesBaseGrid->rowCount(); ++r)
        for (int c = 0; c < ArySeriesBaseGrid->columnCount(); ++c)
            if (QTableWidgetItem *item = ArySeriesBaseGrid->item(r, c))
                item->setText(QString());

    SecondsPerDiv = ParseDecimal(TimeVal->text());
    for (int i = 0; i < 10; ++i) {
        MonMulti[i] = static_cast<float>(AryUpDown[i]->value() * 0.01);
        MonOffset[i] = static_cast<qint16>(AryOUpDown[i]->value());
    }
    BottomAxis->setRange(0, 100);
    VisibleEnd = 100;
    TriggerShift = 0;
    Triggered = false;
    BuildTimeAxisLabels();

    LockControlsForRun();
    programClock().processEvents();

    if (continuous)
        RunContinuousMonitoring();
    else if (triggered)
        RunTriggerMonitoring();
    else
        RunNormalMonitoring();
    ShowWholeRecording();
    UnlockControlsAfterRun();
    // A drive that answers after the time-out ended the run: nothing it
    // answered late was taken, and the user learns why the run stopped.
    if (!m_answersLateText.isEmpty())
        showMessage(m_answersLateText, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
    // A run that a trip ended reports the drive's state while the port is
    // still open.
    ShowTripReport(*this);
    if (Link.CommPortOpen)
        CloseCommPort();
}

void TMonitoring::MonStopClick()
{
    StopRequest = true;
}

void TMonitoring::LockControlsForRun()
{
    for (QWidget *w : std::initializer_list<QWidget *>{Label_Min, Label_Max, XValMin, XValMax, Label_Time, TimeVal,
                                                       UpDownSPD, Label_TimeUnit, Label_Zoom, ZoomVal, UpDownZoom,
                                                       Label21, CheckBoxZoom, Trigger})
        w->setEnabled(false);
    for (int i = 0; i < 10; ++i)
        for (QWidget *w : std::initializer_list<QWidget *>{AryCheckBox[i], AryMonName[i], AryDisp[i], AryTCMax[i],
                                                           AryUpDown[i], AryPlus[i], AryOUpDown[i], AryMonCHSet[i]})
            w->setEnabled(false);
    MonStart->setEnabled(false);
    MonStop->setEnabled(true);
    MonFileOpen->setEnabled(false);
    MonFile->setEnabled(false);
    MonPrint->setEnabled(false);
    ArySeriesBaseGrid->setRowCount(PointsPerChannel + 1);
}

void TMonitoring::UnlockControlsAfterRun()
{
    for (QWidget *w : std::initializer_list<QWidget *>{Label_Min, Label_Max, XValMin, XValMax, Label_Time, TimeVal,
                                                       Label_TimeUnit, Label_Zoom, ZoomVal, UpDownZoom, Label21,
                                                       CheckBoxZoom, Trigger})
        w->setEnabled(true);
    // The time base and the file opening as the layout has them.
    EnableLayoutControls();
    for (int i = 0; i < 10; ++i) {
        AryCheckBox[i]->setEnabled(true);
        AryMonCHSet[i]->setEnabled(true);
        if (!AryCheckBox[i]->isChecked() || AryCheckBox[i]->isHidden())
            continue;
        AryMonName[i]->setEnabled(true);
        AryDisp[i]->setEnabled(unitOnText(i) != QLatin1String("(-)"));
        for (QWidget *w : std::initializer_list<QWidget *>{AryTCMax[i], AryUpDown[i], AryPlus[i], AryOUpDown[i],
                                                           AryTrgCH[i], AryValue[i], AryUnit[i]})
            w->setEnabled(true);
    }
    CheckBoxZoomClick();
    MonStart->setEnabled(true);
    MonStop->setEnabled(false);
    MonFile->setEnabled(true);
    MonPrint->setEnabled(true);
    SetChartLabel(Label_Alarm, QString());
    SetChartLabel(Label_Trip, QString());

    if (!QVLOption.CntMon.Checked() && PointsTaken > 0 &&
        SamplesFellBehind(ParseDecimal(TimeVal->text()), PointsTaken, SampleTimes[PointsTaken - 1])) {
        showMessage(Msg(155) + u'\n' + Msg(156) + QStringLiteral("\n\n") + Msg(157), Model.MsgBoxCaption,
                    MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
    }
}

namespace {

// What the window shows of a run and hands to it: the view that the runs of
// monitor/MonitorRuns.h see.
class WindowRunView final : public MonitorRunView {
public:
    explicit WindowRunView(TMonitoring &m) : m_m(m) {}

    // A run stops when asked, and at the program's end.
    bool stopRequested() override { return m_m.StopRequest || programEnding(); }
    void betweenSamples(int commandBase) override { m_m.sendPendingDriveCommands(commandBase); }
    float triggerLevel() override { return m_m.TriggerLevel; }
    int triggerSlope() override { return m_m.TrigSlope.ItemIndex; }

    void showValue(int channel, const QString &text) override { m_m.ShowValue(channel, text); }
    void showAlarm(const QString &text) override { m_m.SetChartLabel(m_m.Label_Alarm, text); }
    void showTrip(const QString &text, bool tripped) override { m_m.showTrip(text, tripped); }
    void showErrors(int count) override
    {
        m_m.m_errors = count;
        if (count > 0)
            m_m.showError(count);
    }
    void answersLate(const QString &text) override { m_m.m_answersLateText = text; }
    void showWaiting(bool waiting) override { m_m.Label_Wait->setVisible(waiting); }
    void setTimeZero(int point, bool triggered) override
    {
        m_m.Triggered = triggered;
        m_m.TriggerShift = point;
        m_m.BuildTimeAxisLabels();
    }
    void showProgress(int percent, const QString &left) override
    {
        m_m.ProgressBar1->setValue(percent);
        m_m.CntLeftTime->setText(left);
    }

    void ensureRows(int rows) override
    {
        if (m_m.ArySeriesBaseGrid->rowCount() < rows)
            m_m.ArySeriesBaseGrid->setRowCount(rows);
    }
    void setSampleTime(int x, qint64 stamp) override
    {
        if (x >= 0 && x < static_cast<int>(std::size(m_m.SampleTimes)))
            m_m.SampleTimes[x] = static_cast<int>(stamp);
        m_m.setSampleCell(0, x + 1, QString::number(stamp));
    }
    void setSampleCell(int column, int row, const QString &text) override { m_m.setSampleCell(column, row, text); }
    void addPoint(int channel, const QPointF &point) override { m_m.addRunPoint(channel, point); }
    void showPoints() override { m_m.showRunPoints(); }
    void setPoints(int channel, const QList<QPointF> &points) override { m_m.m_runPoints[channel] = points; }

private:
    TMonitoring &m_m;
};

} // namespace

void TMonitoring::RunNormalMonitoring()
{
    startChannels();
    WindowRunView view(*this);
    m_runChannels = TakeRunChannels();
    const int points = qMin(PointsPerChannel, static_cast<int>(std::size(SampleTimes)));
    PointsTaken = RunNormalSampling(m_runChannels, SecondsPerDiv, points, view);
    endRun();
}

void TMonitoring::reportRecordingFailure(const QString &path, const QString &error)
{
    QString text = Msg(16) + u'\n' + path;
    if (!error.isEmpty())
        text += u'\n' + error;
    showMessage(text, Model.MsgBoxCaption, MsgIcon::Error, MsgButtons::Ok, boxPlacement());
}

void TMonitoring::startChannels()
{
    for (int i = 0; i < 10; ++i) {
        ArySeries[i]->setVisible(ChannelInUse(i));
        ShowValue(i, IdleValueText);
    }
}

void TMonitoring::endRun()
{
    // The samples taken are in no file of the user's (a continuous
    // recording writes its own) from the moment the run no longer runs.
    RecordingUnsaved = !QVLOption.CntMon.Checked() && PointsTaken > 0;
    finishRunPoints();
    PendingRun = false;
    PendingStop = false;
    Monitor.MonitorRunning = false;
    UpdateBusyLock();
}

void TMonitoring::RunTriggerMonitoring()
{
    const int c = TrigCh.ItemIndex;
    if (c < 0 || c >= 10 || !ChannelInUse(c)) {
        // Start refuses this; a run that got here anyway takes no sample.
        endRun();
        return;
    }
    TriggerChannel = c;
    TriggerOffset = MonOffset[c];
    TriggerMultiplier = MonMulti[c];
    Triggered = false;
    startChannels();

    TriggerRunSettings s;
    s.points = qBound(0, PointsPerChannel, static_cast<int>(std::size(SampleTimes)) - 1);
    s.delayPercent = TrigPos->value();
    s.periodMs = SamplePeriodMs(SecondsPerDiv);
    s.triggerChannel = c;
    s.multiplier = MonMulti[c];
    s.offset = MonOffset[c];
    WindowRunView view(*this);
    m_runChannels = TakeRunChannels();
    PointsTaken = RunTriggerSampling(m_runChannels, s, view).pointsTaken;
    endRun();
}

void TMonitoring::RunContinuousMonitoring()
{
    if (!m_prepared && !PrepareContinuousRecording()) {
        endRun();
        return;
    }
    const std::unique_ptr<PreparedRecording> prepared = std::move(m_prepared);
    startChannels();
    // The points of the last normal or triggered run are gone from the chart;
    // nothing may save or print them as this run's.
    PointsTaken = 0;
    ContinuousTiming t = ComputeContinuousTiming(CntMonMinutes, CntMonSmpTime, PointsPerChannel);
    t.decimation = qMax(1, CntMonDecimation);
    WindowRunView view(*this);
    m_runChannels = TakeRunChannels();
    const ContinuousRunResult r = RunContinuousRecording(m_runChannels, t, prepared->decimalComma, prepared->file, view);
    if (r.writeFailed)
        reportRecordingFailure(prepared->file.path(), r.error);
    endRun();
}

bool TMonitoring::ChannelInUse(int i) const
{
    return i >= 0 && i < 10 && AryCheckBox[i]->isChecked() && !AryCheckBox[i]->isHidden();
}

RunChannels TMonitoring::TakeRunChannels() const
{
    RunChannels c;
    for (int i = 0; i < 10; ++i) {
        c.selected[i] = ChannelInUse(i);
        c.multiplier[i] = MonMulti[i];
        c.offset[i] = MonOffset[i];
        c.unitChange[i] = c.selected[i] && AryDisp[i]->isChecked();
        c.unit[i] = unitOnText(i);
    }
    for (int i = 0; i < 12; ++i)
        c.items[i] = MonSelect[i];
    c.freeUnit = QVLOption.FreeUnitMon.Checked();
    parseTypedNumber(QVLOption.Edit9, &c.freeFactor);
    c.currentBase = Monitor.CurrentBase;
    c.voltageBase = Monitor.VoltageBase;
    c.bitLevel = BitLevel;
    c.zeroOnError = QVLOption.CheckBox1.Checked();
    c.alarmWord = AlarmChk;
    c.tripCode = TripChk;
    c.alarmBitNames = fc91Buff;
    c.tripCodes = fc90BuffNo;
    c.tripNames = fc90Buff;
    c.unknownTrip = Msg(127);
    return c;
}

void TMonitoring::sendPendingDriveCommands(int base)
{
    if (!SendPendingDriveCommands(driveCommandRows(), base, PendingRun, PendingStop))
        showMessage(Msg(3), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
}

DriveCommandRows TMonitoring::driveCommandRows() const
{
    DriveCommandRows rows;
    rows.fa10 = FA10Index;
    rows.fa11 = FA11Index;
    return rows;
}

void TMonitoring::driveCommand(bool run)
{
    if (Monitor.MonitorRunning) {
        const bool ok = WriteDriveWord(FA11Index, QStringLiteral("0x0000"));
        (run ? PendingRun : PendingStop) = true;
        if (!ok)
            showMessage(Msg(3), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
        return;
    }
    CheckCommunication();
    const int base = IdleCommandBase(ReadTime);
    bool ok = WriteDriveWord(FA11Index, QStringLiteral("0x0000"));
    ok = SendDriveCommand(driveCommandRows(), run ? RunCommandCode(base) : StopCommandCode(base)) && ok;
    if (Link.CommPortOpen)
        CloseCommPort();
    if (!ok)
        showMessage(Msg(3), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
}

void TMonitoring::SetupAlarmTripItems()
{
    const bool alarm = QVLOption.MonAlrmDisp.Checked() && QVLOption.MonAlrmDisp.Enabled;
    const bool trip = QVLOption.MonTripDisp.Checked() && QVLOption.MonTripDisp.Enabled;
    auto showRow = [this](int i, bool show) {
        for (QWidget *w : std::initializer_list<QWidget *>{AryCheckBox[i], AryMonName[i], AryDisp[i], AryTCMax[i],
                                                           AryUpDown[i], AryPlus[i], AryOUpDown[i], AryColor[i],
                                                           AryMonCHSet[i], AryTrgCH[i], AryValue[i], AryUnit[i]})
            w->setVisible(show);
        ArySeries[i]->setVisible(show);
    };
    showRow(9, !(alarm || trip));
    showRow(8, !(alarm && trip));
    AlarmChk = alarm;
    if (alarm)
        MonSelect[10] = MonitorSelectFor(QStringLiteral("FC91"));
    TripChk = trip;
    if (trip)
        MonSelect[11] = MonitorSelectFor(QStringLiteral("FC90"));
    AryCheckBoxClick();
    TripDatas = QVLOption.MonTripDataDisp.Checked() && QVLOption.MonTripDataDisp.Enabled;
}

void TMonitoring::DriveRun()
{
    driveCommand(true);
}

void TMonitoring::DriveStop()
{
    driveCommand(false);
}

void MonitoringInverterRun()
{
    if (Monitoring && Monitoring->isVisible())
        Monitoring->DriveRun();
}

void MonitoringInverterStop()
{
    if (Monitoring && Monitoring->isVisible())
        Monitoring->DriveStop();
}

} // namespace qvl
