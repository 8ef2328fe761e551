/*
 * Drives the level-trigger controls and the preparation of a continuous recording, as free
 * functions over the TMonitoring window they are given. InstallTriggerControls ties the controls
 * to the handlers, through an event filter for mouse input and through signals for the check box
 * and spin boxes. The level can come from the arrows or from dragging the marker, and both paths
 * end in Edit3Exit. For a recording, UpdateContinuousTiming must run before
 * PrepareContinuousRecording, which builds its message and file header from the fields the former
 * sets.
 */
#include "monitor/MonitorTriggerRun.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QValueAxis>
#include <cmath>
#include <memory>

#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "monitor/ContinuousRecording.h"
#include "monitor/MonitorFile.h"
#include "monitor/MonitorRun.h"
#include "monitor/QVL_Mon.h"
#include "monitor/TriggerSampling.h"
#include "platform/Clock.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

// --- Level-trigger run ------------------------------------------------------

bool TriggerStartAllowed(TMonitoring &m)
{
    const int c = m.TrigCh.ItemIndex;
    // The range test comes first because the index can be -1 when nothing is selected, and it is
    // used as an array index right after.
    if (c >= 0 && c < 10 && m.AryCheckBox[c]->isChecked())
        return true;
    showMessage(LangText(QStringLiteral("Monitor"), QStringLiteral("TrigSourceOff"),
                         QStringLiteral("The trigger source channel is not selected.")),
                Model.MsgBoxCaption, MsgIcon::Error, MsgButtons::Ok, TMonitoring::boxPlacement());
    return false;
}

// --- Continuous run ------------------------------------------------------------

int UpdateContinuousTiming(TMonitoring &m)
{
    const ContinuousTiming t =
        ComputeContinuousTiming(QVLOption.CntMonTime.Position, QVLOption.CntMonSmp.Position, m.PointsPerChannel);
    // Kept in the window because the start message and the file header are made from these fields
    // later, not from a new calculation.
    m.CntMonMinutes = t.minutes;
    m.CntMonSmpTime = t.secondsPerSample;
    m.CntMonDecimation = t.decimation;
    m.CntMonSizeText = QString::number(t.sizeEstimate);
    m.CntLeftTime->setText(t.fullTimeText);
    m.CntAllTime->setText(t.fullTimeText);
    m.ContTimeVal->setText(QString::number(t.secondsPerDiv));
    m.BuildTimeAxisLabels();
    return t.secondsPerDiv;
}

void SetContinuousLayout(TMonitoring &m)
{
    // The trigger has no part in this mode, so its controls make way before those of the recording
    // appear.
    for (QWidget *w : std::initializer_list<QWidget *>{m.Trigger, m.TrigMak, m.Label_CH, m.TrgCHDisp, m.Label_Slope,
                                                       m.Image6})
        w->hide();
    m.CntMonDisp->show();
    // Called for its effects as much as for its result: it also fills the timing fields and
    // labels, which are needed when the chart keeps its own time base below.
    const int r = UpdateContinuousTiming(m);
    // The chart's time base is the recording's once there is one.
    if (m.RecordingTimeBase <= 0) {
        m.SetChartLabel(m.Label_TimeVal, QString::number(r));
    }
    m.ContTimeVal->show();
    m.TimeVal->hide();
    m.EnableLayoutControls();
    m.ProgressBar1->setValue(0);
    for (QWidget *w : std::initializer_list<QWidget *>{m.ProgressBar1, m.Label_Left, m.Label_Slash, m.CntLeftTime,
                                                       m.CntAllTime})
        w->show();
    m.BuildTimeAxisLabels();
}

bool PrepareContinuousRecording(TMonitoring &m)
{
    // Clearing the old recording first means that a cancelled dialog or a failed file cannot leave
    // an earlier one behind to be started.
    m.m_prepared.reset();
    const QString blank = App.LanguageName == QLatin1String("English") ? QStringLiteral(" ") : QString();
    const QString box = Msg(50) + QString::number(m.CntMonMinutes) + QStringLiteral("(min)\n") + Msg(51) +
                        QString::number(m.CntMonSmpTime) + QStringLiteral("(s/point)\n\n") + Msg(52) + u'\n' +
                        Msg(53) + blank + m.CntMonSizeText + Msg(54);
    // Informs without offering a choice; cancelling is possible in the dialog after it, which
    // returns an empty name.
    showMessage(box, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, TMonitoring::boxPlacement());

    // A copy of the window's request is changed, so the folder and the fallback extension set here
    // do not stick to SaveDialog2.
    FileDialogRequest request = m.SaveDialog2;
    request.folder = Monitor.MonitorFolder;
    if (request.defaultExtension.isEmpty())
        request.defaultExtension = QStringLiteral("csv");
    const QString chosen = messageService().saveFileName(request);
    if (chosen.isEmpty())
        return false;
    const QFileInfo info(chosen);
    if (info.fileName().isEmpty())
        return false;
    Monitor.MonitorFolder = info.absolutePath();
    Monitor.MonitorFileName = RecordingFileName(info.fileName());
    // Joined from the folder and the name as RecordingFileName returned it, so this path can
    // differ from what the dialog delivered. It is the one created and named in a failure report.
    m.CntMonFile = Monitor.MonitorFolder + u'/' + Monitor.MonitorFileName;

    RecordingHeader h;
    h.typeAndCapacity = Model.CurrentInverter.TypeForm + Model.CurrentInverter.CapaForm;
    h.minutes = m.CntMonMinutes;
    h.secondsPerSample = m.CntMonSmpTime;
    h.timeTitle = Msg(55);
    for (int i = 0; i < 10; ++i) {
        // isHidden() tells whether the box itself was hidden, whereas isVisible() would also be
        // false while the window is not on screen. A checked channel with a hidden name box is
        // entered as "-", which keeps the names at their channels' positions.
        const bool named = m.AryCheckBox[i]->isChecked() && !m.AryMonName[i]->isHidden();
        h.itemNames << (named ? m.AryMonName[i]->currentText() : QStringLiteral("-"));
    }
    auto prepared = std::make_unique<PreparedRecording>();
    // Fixed for this recording: the header is formatted with this copy, which stays with the file
    // in m_prepared.
    prepared->decimalComma = App.DecimalComma;
    QString error;
    if (!prepared->file.create(m.CntMonFile, RecordingHeaderLines(h, prepared->decimalComma), &error)) {
        m.reportRecordingFailure(m.CntMonFile, error);
        return false;
    }
    // Handing over comes last, after the file exists with its header, so a set m_prepared means a
    // file that was created.
    m.m_prepared = std::move(prepared);
    return true;
}

// --- Trigger controls ------------------------------------------------------------

namespace {

bool triggerOn(const TMonitoring &m)
{
    // Both conditions count: the tick can remain while the box is disabled, and the trigger is
    // then treated as off.
    return m.Trigger->isChecked() && m.Trigger->isEnabled();
}

MarkerGeometry markerGeometry(const TMonitoring &m)
{
    // The limits are parsed from the axis fields at every call, so the marker's scale follows the
    // range shown there.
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
    QPixmap p(33, 17);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(QPen(Qt::black, 1));
    // Draws a step of three lines with an arrow head on its upright. For x = 10 the upright stands
    // at 16, between level parts from 10 to 16 and 16 to 22.
    auto edge = [&painter](int x, bool rising) {
        const int low = 14, high = 2;
        painter.drawLine(x, rising ? low : high, x + 6, rising ? low : high);
        painter.drawLine(x + 6, low, x + 6, high);
        painter.drawLine(x + 6, rising ? high : low, x + 12, rising ? high : low);
        // Both arrow heads have their arms ending at row 8; the tip at 6 lies above that and
        // points up, the tip at 10 lies below and points down.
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

// Turns mouse events on the marker, the source label, the slope picture and the ten channel labels
// into calls of the functions below. The window is its parent and so owns it. The pointer
// comparisons use the filter's own copies, and the window is touched after one of them matches.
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
        if (!mouseEvent && type != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, e);
        // A double click is not in `mouseEvent`, so on the marker it falls through to the default
        // handling and starts no drag.
        if (watched == m_marker && mouseEvent) {
            // Only a mouse event is one.
            const int y = static_cast<int>(static_cast<QMouseEvent *>(e)->position().y());
            if (type == QEvent::MouseButtonPress) {
                TrigMakMouseDown(m_m, y);
                return true;
            }
            if (type == QEvent::MouseMove) {
                TrigMakMouseMove(m_m, y);
                return true;
            }
            if (type == QEvent::MouseButtonRelease) {
                TrigMakMouseUp(m_m, y);
                return true;
            }
        }
        if (type == QEvent::MouseButtonDblClick && watched == m_source) {
            // The filter gets the event before the widget does, so Qt's own refusal of mouse input
            // to disabled widgets has not acted yet and the state is tested here.
            if (m_m.TrgCHDisp->isEnabled())
                TrgCHDispDblClick(m_m);
            return true;
        }
        if (type == QEvent::MouseButtonDblClick && watched == m_slope) {
            Image6DblClick(m_m);
            return true;
        }
        // Choosing on release leaves the press to the label. The match is consumed even when the
        // label is disabled.
        if (type == QEvent::MouseButtonRelease) {
            for (int i = 0; i < 10; ++i) {
                if (watched == m_channels[i]) {
                    if (m_m.AryTrgCH[i]->isEnabled())
                        AryTrgCHClick(m_m, i);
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

void InstallTriggerControls(TMonitoring &m)
{
    // No delete is needed, as the window is the parent. The connections below name the window as
    // context, so Qt drops them when it is destroyed and the captured reference is not used
    // afterwards.
    auto *events = new TriggerControlEvents(m);
    for (QWidget *w : std::initializer_list<QWidget *>{m.TrigMak, m.TrgCHDisp, m.Image6})
        w->installEventFilter(events);
    for (QLabel *l : m.AryTrgCH)
        l->installEventFilter(events);
    m.TrigMak->setCursor(Qt::SplitVCursor);
    // The marks follow the box however it changes: a click, the keyboard, an
    // assistive tool, the settings the window restores.
    QObject::connect(m.Trigger, &QCheckBox::toggled, &m, [&m] { TriggerClick(m); });
    QObject::connect(m.TrigLvl, &QSpinBox::valueChanged, &m, [&m](int position) { TrigLvlStep(m, position); });
    // The delay's arrows write the delay into its field, with no check.
    QObject::connect(m.TrigPos, &QSpinBox::valueChanged, &m,
                     [&m](int position) { m.Edit4->setText(QString::number(position)); });
    // Brings the picture in line with the slope selected now, without waiting for a double click.
    TrigSlopeChange(m);
}

void TriggerClick(TMonitoring &m)
{
    // Copies from the list and not the other way round: setting TriggerChannel alone would be
    // undone here.
    m.TriggerChannel = m.TrigCh.ItemIndex;
    // Every label returns to normal before one is marked, so the previous channel does not stay
    // red.
    for (QLabel *l : m.AryTrgCH) {
        l->setStyleSheet(QString());
        QFont f = l->font();
        f.setBold(false);
        l->setFont(f);
    }
    const int c = m.TriggerChannel;
    if (triggerOn(m)) {
        m.Label_Trg->show();
        // Compares the marker's top with the highest place it may take. For PlotTop 30 and a half
        // height of 5 that is 25: at 25 it appears, at 24 it is not shown.
        if (m.TrigMak->y() >= m.PlotTop - m.MarkerHalfHeight)
            m.TrigMak->show();
        for (QWidget *w : std::initializer_list<QWidget *>{m.Label_CH, m.TrgCHDisp, m.Label_Slope, m.Image6})
            w->show();
        if (c >= 0 && c < 10) {
            m.AryTrgCH[c]->setStyleSheet(QStringLiteral("color: red"));
            QFont f = m.AryTrgCH[c]->font();
            f.setBold(true);
            m.AryTrgCH[c]->setFont(f);
        }
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{m.Label_Trg, m.TrigMak, m.Label_CH, m.TrgCHDisp,
                                                           m.Label_Slope, m.Image6})
            w->hide();
    }
    m.TrgCHDisp->setText(m.TrigCh.Text());
    // Stricter than the check at the start of a run: here the channel's box must also not be
    // hidden. The range test again guards the array index.
    m.TrgCHDisp->setEnabled(c >= 0 && c < 10 && m.AryCheckBox[c]->isChecked() && !m.AryCheckBox[c]->isHidden());
}

void AryTrgCHClick(TMonitoring &m, int channel)
{
    // A run in progress keeps its source, and continuous recording uses none, so the click has no
    // effect in either case.
    if (!triggerOn(m) || Monitor.MonitorRunning || QVLOption.CntMon.Checked())
        return;
    if (channel < 0 || channel >= 10)
        return;
    m.TriggerChannel = channel;
    m.TrigCh.ItemIndex = channel;
    TriggerClick(m);
}

void TrgCHDispDblClick(TMonitoring &m)
{
    if (!triggerOn(m))
        return;
    // The bounds keep n from being zero in the modulo and j within the ten check boxes.
    const int n = qBound(1, m.UsableChannels, 10);
    const int from = m.TrigCh.ItemIndex;
    for (int step = 1; step <= n; ++step) {
        // Tries the channels after the current one in a circle. With n = 3 and index 2 the order
        // is 0, 1, 2; with index -1 it is 0, 1, 2 as well, the added n guarding against a negative
        // remainder. When no box is checked the selection stays.
        const int j = ((from + step) % n + n) % n;
        if (m.AryCheckBox[j]->isChecked()) {
            m.TrigCh.ItemIndex = j;
            TriggerClick(m);
            return;
        }
    }
}

void Image6DblClick(TMonitoring &m)
{
    if (!m.Trigger->isEnabled())
        return;
    const int slope = m.TrigSlope.ItemIndex;
    // Goes round the three slopes, 0 to 1 to 2 to 0; an index outside them is not forced into the
    // circle.
    if (slope >= SlopeUp && slope <= SlopeBoth)
        m.TrigSlope.ItemIndex = (slope + 1) % 3;
    TrigSlopeChange(m);
}

void TrigSlopeChange(TMonitoring &m)
{
    const int slope = m.TrigSlope.ItemIndex;
    // An index outside the slopes gets an empty picture, since slopePicture would otherwise draw
    // it as both edges.
    if (slope >= SlopeUp && slope <= SlopeBoth)
        m.Image6->setPixmap(slopePicture(slope));
    else
        m.Image6->clear();
    m.Image6->setToolTip(m.TrigSlope.Text());
}

void TrigLvlStep(TMonitoring &m, int position)
{
    // The order matters: Edit3DummyChange parses this field to fill Edit3, and TrigLvlClick then
    // passes that text on through Edit3Exit.
    m.Edit3Dummy->setText(QString::number(position));
    Edit3DummyChange(m);
    TrigLvlClick(m);
}

void Edit3DummyChange(TMonitoring &m)
{
    // Rounding before the cast keeps 2.9999 from becoming 2; the cast alone would cut the fraction
    // off.
    const double position = std::round(static_cast<double>(ParseDecimal(m.Edit3Dummy->text())));
    m.Edit3->setText(TriggerLevelStepText(static_cast<int>(position)));
}

void TrigLvlClick(TMonitoring &m)
{
    m.Edit3Exit();
}

void TrigMakMouseDown(TMonitoring &m, int y)
{
    // The grip point is in the marker's own coordinates and is subtracted during the moves, so the
    // marker keeps its place under the pointer.
    m.MarkerGrabY = y;
    m.MarkerDragging = true;
}

void TrigMakMouseMove(TMonitoring &m, int y)
{
    // Moves that do not follow a press on the marker must not change the level.
    if (!m.MarkerDragging)
        return;
    m.MarkerMoveY = y;
    const MarkerGeometry g = markerGeometry(m);
    // The marker's top plus the pointer's distance from the grip: top 60, gripped at 4, pointer at
    // 1 gives 57. Once moved there, the same pointer reads 4 and the next result is 57 again.
    const int top = m.TrigMak->y() + m.MarkerMoveY - m.MarkerGrabY;
    m.TriggerLevel = LevelForMarkerTop(g, top);
    m.TrigMak->setToolTip(levelText(m.TriggerLevel));
    // Only the drawn position is limited here; `top` itself went into the level above, and the
    // release takes the level again from the limited position.
    m.TrigMak->move(m.TrigMak->x(), LimitMarkerTop(g, top));
}

void TrigMakMouseUp(TMonitoring &m, int y)
{
    Q_UNUSED(y);
    m.MarkerDragging = false;
    const MarkerGeometry g = markerGeometry(m);
    // Uses where the marker stands, not the release point, so the level and the picture agree at
    // the end of the drag.
    const int top = LimitMarkerTop(g, m.TrigMak->y());
    m.TrigMak->move(m.TrigMak->x(), top);
    m.TriggerLevel = LevelForMarkerTop(g, top);
    m.TrigMak->setToolTip(levelText(m.TriggerLevel));
    // Written after TriggerLevel and the tool tip are final, and before Edit3Exit, so the handler
    // finds the new level in the field.
    m.Edit3->setText(levelText(m.TriggerLevel));
    m.Edit3Exit();
}

} // namespace qvl
