// The monitoring window's level-trigger and continuous modes: its trigger
// controls, the continuous layout with its timing figures, and the start box
// and file choice of a continuous recording. Members of TMonitoring, kept
// apart from the rest of the window.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>
#include <cmath>
#include <memory>

#include "model/Datas.h"
#include "model/Language.h"
#include "monitor/ContinuousRecording.h"
#include "monitor/MonitorFile.h"
#include "monitor/QVL_Mon.h"
#include "monitor/TriggerSampling.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

// --- Level-trigger run ------------------------------------------------------

bool TMonitoring::TriggerStartAllowed()
{
    const int c = TrigCh.ItemIndex;
    if (ChannelInUse(c))
        return true;
    showMessage(LangText(QStringLiteral("Monitor"), QStringLiteral("TrigSourceOff"),
                         QStringLiteral("The trigger source channel is not selected.")),
                Model.MsgBoxCaption, MsgIcon::Error, MsgButtons::Ok, boxPlacement());
    return false;
}

// --- Continuous run ------------------------------------------------------------

int TMonitoring::UpdateContinuousTiming()
{
    const ContinuousTiming t =
        ComputeContinuousTiming(QVLOption.CntMonTime.Position, QVLOption.CntMonSmp.Position, PointsPerChannel);
    // These fields must be set before the size estimate below, because recordingHeader() takes its
    // minutes and seconds per sample from them.
    CntMonMinutes = t.minutes;
    CntMonSmpTime = t.secondsPerSample;
    CntMonDecimation = t.decimation;
    // The values of a recording are not known before it: each recorded
    // channel stands at its last value in the sample table (0 before any),
    // the others at the 0 they write.
    double values[10] = {};
    for (int i = 0; i < 10; ++i)
        if (ChannelInUse(i))
            values[i] = lastTableValue(i);
    // The estimate is built from the same header lines that PrepareContinuousRecording writes and
    // from one value per channel, so it moves with the item names, the decimal separator and the
    // digits of the last values.
    CntMonSizeText = QString::number(
        RecordingSizeEstimate(RecordingHeaderLines(recordingHeader(), App.DecimalComma), App.DecimalComma, t, values));
    // Both labels start at the full time, as nothing has been recorded yet.
    CntLeftTime->setText(t.fullTimeText);
    CntAllTime->setText(t.fullTimeText);
    ContTimeVal->setText(QString::number(t.secondsPerDiv));
    BuildTimeAxisLabels();
    return t.secondsPerDiv;
}

void TMonitoring::SetContinuousLayout()
{
    // The trigger controls and the continuous controls share the window, so one set goes before
    // the other is shown.
    for (QWidget *w : std::initializer_list<QWidget *>{Trigger, TrigMak, Label_CH, TrgCHDisp, Label_Slope,
                                                       Image6})
        w->hide();
    CntMonDisp->show();
    // Runs even when its result is not used below, because it also refreshes the size text, the
    // time labels and the fields that the start box and the file header read.
    const int r = UpdateContinuousTiming();
    // The chart's time base is the recording's once there is one.
    if (RecordingTimeBase <= 0) {
        SetChartLabel(Label_TimeVal, QString::number(r));
    }
    ContTimeVal->show();
    TimeVal->hide();
    EnableLayoutControls();
    ProgressBar1->setValue(0);
    for (QWidget *w : std::initializer_list<QWidget *>{ProgressBar1, Label_Left, Label_Slash, CntLeftTime,
                                                       CntAllTime})
        w->show();
    BuildTimeAxisLabels();
}

double TMonitoring::lastTableValue(int i) const
{
    // Searches upwards from the newest row and stops at row 1, so row 0 is not taken as a sample.
    // Column 0 belongs to no channel: channel index 2 is looked up in column 3. Missing cells and
    // cells holding the not-read text are passed over, so with 5, 6 and a failed read the result
    // is 6.
    for (int r = ArySeriesBaseGrid->rowCount() - 1; r >= 1; --r) {
        const QTableWidgetItem *cell = ArySeriesBaseGrid->item(r, i + 1);
        if (cell && !isNotRead(cell->text()))
            return sampleCellValue(cell->text());
    }
    return 0;
}

RecordingHeader TMonitoring::recordingHeader() const
{
    RecordingHeader h;
    h.typeAndCapacity = Model.CurrentInverter.TypeForm + Model.CurrentInverter.CapaForm;
    h.minutes = CntMonMinutes;
    h.secondsPerSample = CntMonSmpTime;
    h.timeTitle = Msg(55);
    // A channel that is not in use still adds a "-", which keeps ten names in the list and each
    // name at its channel's index.
    for (int i = 0; i < 10; ++i) {
        h.itemNames << (ChannelInUse(i) ? AryMonName[i]->currentText() : QStringLiteral("-"));
    }
    return h;
}

bool TMonitoring::PrepareContinuousRecording()
{
    // Any recording prepared earlier is dropped first, so every early return leaves m_prepared
    // empty and it is set just when this method returns true.
    m_prepared.reset();
    const QString blank = App.LanguageName == QLatin1String("English") ? QStringLiteral(" ") : QString();
    const QString box = Msg(50) + QString::number(CntMonMinutes) + QStringLiteral("(min)\n") + Msg(51) +
                        QString::number(CntMonSmpTime) + QStringLiteral("(s/point)\n\n") + Msg(52) + u'\n' +
                        Msg(53) + blank + CntMonSizeText + Msg(54);
    // The box has an OK button alone and its answer is not looked at; the user backs out in the
    // file dialog that follows.
    showMessage(box, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, boxPlacement());

    FileDialogRequest request = SaveDialog2;
    request.folder = Monitor.MonitorFolder;
    if (request.defaultExtension.isEmpty())
        request.defaultExtension = QStringLiteral("csv");
    const QString chosen = messageService().saveFileName(request);
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen);
    if (info.fileName().isEmpty())
        return false;
    // The folder and name are remembered before the file is created, so they stay set when
    // creating it fails. The path is put together from the name RecordingFileName returns, not
    // from the text the dialog gave.
    Monitor.MonitorFolder = info.absolutePath();
    Monitor.MonitorFileName = RecordingFileName(info.fileName());
    CntMonFile = Monitor.MonitorFolder + u'/' + Monitor.MonitorFileName;

    const RecordingHeader h = recordingHeader();
    auto prepared = std::make_unique<PreparedRecording>();
    // The separator is read once and kept with the file; the header lines below use this copy and
    // not the application setting again.
    prepared->decimalComma = App.DecimalComma;
    QString error;
    // On failure the local object goes out of scope with its file, and m_prepared stays empty.
    if (!prepared->file.create(CntMonFile, RecordingHeaderLines(h, prepared->decimalComma), &error)) {
        reportRecordingFailure(CntMonFile, error);
        return false;
    }
    m_prepared = std::move(prepared);
    return true;
}

// --- Trigger controls ------------------------------------------------------------

namespace {

bool triggerOn(const TMonitoring &m)
{
    // A checked box that is disabled counts as off, so disabling the box turns the trigger off
    // without losing the user's tick.
    return m.Trigger->isChecked() && m.Trigger->isEnabled();
}

MarkerGeometry markerGeometry(const TMonitoring &m)
{
    // Built anew for each use from the axis limit fields, so a changed axis range takes effect at
    // the next marker movement without a stored copy to update.
    MarkerGeometry g;
    g.hi = ParseDecimal(m.XValMax->text());
    g.lo = ParseDecimal(m.XValMin->text());
    g.plotTop = m.PlotTop;
    g.plotBottom = m.PlotBottom;
    g.halfHeight = m.MarkerHalfHeight;
    return g;
}

QString levelText(float level)
{
    return GeneralNumberText(static_cast<double>(level));
}

// The slope pictures: a rising, a falling and both edges.
QPixmap slopePicture(int slope)
{
    // One edge is 12 pixels wide. A single edge starts at x = 10 and ends at 22, near the middle
    // of the 33; the pair covers 2 to 14 and 18 to 30, leaving a gap between them.
    QPixmap p(33, 17);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(QPen(Qt::black, 1));
    auto edge = [&painter](int x, bool rising) {
        const int low = 14, high = 2;
        painter.drawLine(x, rising ? low : high, x + 6, rising ? low : high);
        painter.drawLine(x + 6, low, x + 6, high);
        painter.drawLine(x + 6, rising ? high : low, x + 12, rising ? high : low);
        // Pixel rows count downwards, so a rising edge runs from 14 to 2. Its arrow tip is at 6
        // with the arms ending at 8, which points up; the falling one has its tip at 10 and the
        // same arm ends, which points down.
        const int tip = rising ? 6 : 10;
        painter.drawLine(x + 4, rising ? tip + 2 : tip - 2, x + 6, tip);
        painter.drawLine(x + 8, rising ? tip + 2 : tip - 2, x + 6, tip);
    };
    if (slope == SlopeUp)
        edge(10, true);
    else if (slope == SlopeDown)
        edge(10, false);
    else {
        edge(2, true);
        edge(18, false);
    }
    return p;
}

// Routes mouse events of the marker, the source label, the slope picture and the channel labels to
// the window's handlers. It is a child of the window, which therefore deletes it. Events are
// matched against the pointers noted at construction, and the window is used after a match, which
// keeps events sent during teardown away from its members.
class TriggerControlEvents final : public QObject {
public:
    // The controls are noted here: while the window is taken down its
    // controls still send events, and the window's own members are gone.
    explicit TriggerControlEvents(TMonitoring &m)
        : QObject(&m), m_m(m), m_marker(m.TrigMak), m_source(m.TrgCHDisp), m_slope(m.Image6)
    {
        for (int i = 0; i < 10; ++i)
            m_channels[i] = m.AryTrgCH[i];
    }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const QEvent::Type type = e->type();
        const bool mouseEvent =
            type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
        // Everything but the four mouse event types leaves here, before any comparison, since the
        // filter sees each event of the watched controls.
        if (!mouseEvent && type != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, e);
        // The position is relative to the marker, not to the window; TrigMakMouseMove relies on
        // that. Returning true keeps the event from the label itself.
        if (watched == m_marker && mouseEvent) {
            // Only a mouse event is one.
            const int y = static_cast<int>(static_cast<QMouseEvent *>(e)->position().y());
            if (type == QEvent::MouseButtonPress) {
                m_m.TrigMakMouseDown(y);
                return true;
            }
            if (type == QEvent::MouseMove) {
                m_m.TrigMakMouseMove(y);
                return true;
            }
            if (type == QEvent::MouseButtonRelease) {
                m_m.TrigMakMouseUp(y);
                return true;
            }
        }
        if (type == QEvent::MouseButtonDblClick && watched == m_source) {
            // Tested here because a filter runs before the widget's own event handling, where Qt
            // would discard mouse input to a disabled widget. The event is consumed either way.
            if (m_m.TrgCHDisp->isEnabled())
                m_m.TrgCHDispDblClick();
            return true;
        }
        if (type == QEvent::MouseButtonDblClick && watched == m_slope) {
            m_m.Image6DblClick();
            return true;
        }
        // A channel is chosen on release, not on press. A double click brings two releases, and
        // the second merely chooses the same channel again.
        if (type == QEvent::MouseButtonRelease) {
            for (int i = 0; i < 10; ++i) {
                if (watched == m_channels[i]) {
                    if (m_m.AryTrgCH[i]->isEnabled())
                        m_m.AryTrgCHClick(i);
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    TMonitoring &m_m;
    const QObject *m_marker;
    const QObject *m_source;
    const QObject *m_slope;
    const QObject *m_channels[10] = {};
};

} // namespace

void TMonitoring::InstallTriggerControls()
{
    auto *events = new TriggerControlEvents(*this);
    for (QWidget *w : std::initializer_list<QWidget *>{TrigMak, TrgCHDisp, Image6})
        w->installEventFilter(events);
    for (QLabel *l : AryTrgCH)
        l->installEventFilter(events);
    TrigMak->setCursor(Qt::SplitVCursor);
    // The marks follow the box however it changes: a click, the keyboard, an
    // assistive tool, the settings the window restores.
    QObject::connect(Trigger, &QCheckBox::toggled, this, [this] { TriggerClick(); });
    // valueChanged also fires when code sets a different position, so such a change rewrites the
    // level field just as the arrows do.
    QObject::connect(TrigLvl, &QSpinBox::valueChanged, this, [this](int position) { TrigLvlStep(position); });
    // The delay's arrows write the delay into its field, with no check.
    QObject::connect(TrigPos, &QSpinBox::valueChanged, this,
                     [this](int position) { Edit4->setText(QString::number(position)); });
    // Draws the picture and tool tip for the slope already selected; no signal has done so at this
    // point.
    TrigSlopeChange();
}

void TMonitoring::TriggerClick()
{
    // The list's index is the source and TriggerChannel follows it, so a caller that changes the
    // channel must set TrigCh.ItemIndex before calling this.
    TriggerChannel = TrigCh.ItemIndex;
    // All marks are cleared first, so at most one label ends up red and bold, and none when the
    // trigger is off.
    for (QLabel *l : AryTrgCH) {
        l->setStyleSheet(QString());
        QFont f = l->font();
        f.setBold(false);
        l->setFont(f);
    }
    const int c = TriggerChannel;
    if (triggerOn(*this)) {
        Label_Trg->show();
        // The marker is shown if its centre is not above the plot. With PlotTop 20 and a half
        // height of 8, a marker at y = 12 is shown and one at 11 is not.
        if (TrigMak->y() >= PlotTop - MarkerHalfHeight)
            TrigMak->show();
        for (QWidget *w : std::initializer_list<QWidget *>{Label_CH, TrgCHDisp, Label_Slope, Image6})
            w->show();
        if (c >= 0 && c < 10) {
            AryTrgCH[c]->setStyleSheet(QStringLiteral("color: red"));
            QFont f = AryTrgCH[c]->font();
            f.setBold(true);
            AryTrgCH[c]->setFont(f);
        }
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{Label_Trg, TrigMak, Label_CH, TrgCHDisp,
                                                           Label_Slope, Image6})
            w->hide();
    }
    TrgCHDisp->setText(TrigCh.Text());
    // A source that is not in use disables the label, and the event filter then ignores a double
    // click on it.
    TrgCHDisp->setEnabled(ChannelInUse(c));
}

void TMonitoring::AryTrgCHClick(int channel)
{
    // The source must not change during a run, and it has no meaning in continuous mode.
    if (!triggerOn(*this) || Monitor.MonitorRunning || QVLOption.CntMon.Checked())
        return;
    if (channel < 0 || channel >= 10)
        return;
    TriggerChannel = channel;
    TrigCh.ItemIndex = channel;
    TriggerClick();
}

void TMonitoring::TrgCHDispDblClick()
{
    if (!triggerOn(*this))
        return;
    // Clamping to 1 to 10 keeps the modulo below from dividing by zero and j inside the channel
    // arrays.
    const int n = qBound(1, UsableChannels, 10);
    const int from = TrigCh.ItemIndex;
    for (int step = 1; step <= n; ++step) {
        // The second modulo makes a negative remainder positive. With n = 4, going on from 3 gives
        // 0, and from -1 (nothing selected) also gives 0. The last step comes back to the starting
        // channel, so a lone usable channel is chosen again; if none is in use, nothing changes.
        const int j = ((from + step) % n + n) % n;
        if (ChannelInUse(j)) {
            TrigCh.ItemIndex = j;
            TriggerClick();
            return;
        }
    }
}

void TMonitoring::Image6DblClick()
{
    if (!Trigger->isEnabled())
        return;
    const int slope = TrigSlope.ItemIndex;
    // The index steps 0, 1, 2 and back to 0. An index outside the slopes is left alone, and
    // TrigSlopeChange then clears the picture.
    if (slope >= SlopeUp && slope <= SlopeBoth)
        TrigSlope.ItemIndex = (slope + 1) % 3;
    TrigSlopeChange();
}

void TMonitoring::TrigSlopeChange()
{
    const int slope = TrigSlope.ItemIndex;
    // The range test is needed because slopePicture draws both edges for any value that is neither
    // up nor down.
    if (slope >= SlopeUp && slope <= SlopeBoth)
        Image6->setPixmap(slopePicture(slope));
    else
        Image6->clear();
    Image6->setToolTip(TrigSlope.Text());
}

void TMonitoring::TrigLvlStep(int position)
{
    // The position travels as text: Edit3DummyChange reads this field and fills Edit3, so the
    // field must be written first and Edit3Exit must come last.
    Edit3Dummy->setText(QString::number(position));
    Edit3DummyChange();
    TrigLvlClick();
}

void TMonitoring::Edit3DummyChange()
{
    // std::round takes halves away from zero, 2.5 to 3 and -2.5 to -3, so the cast that follows
    // has no fraction left to cut off.
    const double position = std::round(static_cast<double>(ParseDecimal(Edit3Dummy->text())));
    Edit3->setText(TriggerLevelStepText(static_cast<int>(position)));
}

void TMonitoring::TrigLvlClick()
{
    Edit3Exit();
}

void TMonitoring::TrigMakMouseDown(int y)
{
    // Remembers where inside the marker it was gripped, so that it does not jump to the pointer at
    // the first move.
    MarkerGrabY = y;
    MarkerDragging = true;
}

void TMonitoring::TrigMakMouseMove(int y)
{
    if (!MarkerDragging)
        return;
    MarkerMoveY = y;
    const MarkerGeometry g = markerGeometry(*this);
    // y is measured from the marker, which itself moves. Gripped at 5 with its top at 100, a
    // pointer at 9 gives 100 + 9 - 5 = 104; after the move the same pointer reads 5 again and the
    // marker rests.
    const int top = TrigMak->y() + MarkerMoveY - MarkerGrabY;
    TriggerLevel = LevelForMarkerTop(g, top);
    TrigMak->setToolTip(levelText(TriggerLevel));
    TrigMak->move(TrigMak->x(), LimitMarkerTop(g, top));
}

void TMonitoring::TrigMakMouseUp(int y)
{
    // The release position is not needed: the last move already placed the marker, and the level
    // is taken from where it stands.
    Q_UNUSED(y);
    MarkerDragging = false;
    const MarkerGeometry g = markerGeometry(*this);
    const int top = LimitMarkerTop(g, TrigMak->y());
    TrigMak->move(TrigMak->x(), top);
    TriggerLevel = LevelForMarkerTop(g, top);
    TrigMak->setToolTip(levelText(TriggerLevel));
    // The level field is filled at the end of the drag, while the moves before it update just the
    // tool tip. Edit3Exit then handles the text as it does after an arrow step.
    Edit3->setText(levelText(TriggerLevel));
    Edit3Exit();
}

} // namespace qvl
