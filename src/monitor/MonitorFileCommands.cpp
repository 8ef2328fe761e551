#include "monitor/MonitorFileCommands.h"

#include <algorithm>
#include <optional>

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QValueAxis>
#include <cmath>

#include "model/CellNumbers.h"
#include "monitor/ContinuousRecording.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/WaitCursor.h"
#include "monitor/MonitorValues.h"
#include "monitor/QVL_FreeMemo.h"
#include "monitor/QVL_Mon.h"
#include "monitor/TriggerSampling.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/ResetForTests.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

MonitorFileHooks MonitorFileCommandHooks;
static const ResetForTests monitorFileHooksReset([] { MonitorFileCommandHooks = MonitorFileHooks(); });

namespace {

QString cellText(const TMonitoring &w, int row, int column)
{
    const QTableWidgetItem *item = w.ArySeriesBaseGrid->item(row, column);
    return item ? item->text() : QString();
}

int rowsTaken(const TMonitoring &w)
{
    return qBound(0, w.PointsTaken, static_cast<int>(std::size(w.SampleTimes)));
}

void box(const QString &text, MsgIcon icon, MsgButtons buttons = MsgButtons::Ok)
{
    showMessage(text, Model.MsgBoxCaption, icon, buttons, TMonitoring::boxPlacement());
}

// Sample r of channel i from the table: its value, or not read when the
// cell holds the error text or nothing (a read that failed, or that a reply
// with no number cut short).
void readSampleCell(const TMonitoring &w, int r, int i, MonitorRow *row)
{
    const QString text = cellText(w, r + 1, i + 1);
    row->Unread[i] = isNotRead(text);
    row->Values[i] = row->Unread[i] ? 0.0 : sampleCellValue(text);
}

QString upperExt(const QString &name)
{
    return name.right(4).toUpper();
}

} // namespace

// --- The window's recording as a file -----------------------------------------

MonitorFileData MonitorFileFromWindow(const TMonitoring &w)
{
    MonitorFileData d;
    const inverter &inv = Model.CurrentInverter;
    d.TypeForm = inv.TypeForm;
    d.CapaForm = inv.CapaForm;
    d.CpuVer = inv.CpuVer;
    d.AlarmChk = w.AlarmChk;
    d.TripChk = w.TripChk;
    d.TripDatas = w.TripDatas;
    d.XValMin = w.XValMin->text();
    d.XValMax = w.XValMax->text();
    d.TimeVal = w.Label_TimeVal->text();
    d.TrigCh = w.TrigCh.ItemIndex;
    d.TrigSlope = w.TrigSlope.ItemIndex;
    d.TrigLevel = w.Edit3->text();
    d.TrigDelay = w.Edit4->text();
    d.Trigger = w.Trigger->isChecked();
    d.ErrorCount = w.Label_ErrNo->text();
    d.Memo = w.Memo1;
    bool hasData[10] = {};
    for (int i = 0; i < 10; ++i) {
        d.Item[i] = w.AryMonName[i]->currentIndex();
        d.MultiPosition[i] = static_cast<int>(std::lround(static_cast<double>(w.MonMulti[i]) * 100.0));
        d.Offset[i] = QString::number(w.MonOffset[i]);
        d.Selected[i] = w.AryCheckBox[i]->isChecked();
        hasData[i] = d.Selected[i] && w.ArySeries[i]->count() > 0;
    }
    const int rows = rowsTaken(w);
    d.Rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        MonitorRow row;
        row.Time = w.SampleTimes[r];
        for (int i = 0; i < 10; ++i) {
            row.Present[i] = hasData[i];
            if (hasData[i])
                readSampleCell(w, r, i, &row);
        }
        d.Rows.append(row);
    }
    return d;
}

MonitorTable MonitorTableFromWindow(const TMonitoring &w)
{
    MonitorTable t;
    t.TypeForm = Model.CurrentInverter.TypeForm;
    t.CapaForm = Model.CurrentInverter.CapaForm;
    const QString printMon = QStringLiteral("PrintMon");
    t.MonitoringHead = LangText(printMon, QStringLiteral("Label3"), QStringLiteral("Monitoring"));
    t.MultiHead = LangText(printMon, QStringLiteral("Label4"), QStringLiteral("Multi."));
    t.OffsetHead = LangText(printMon, QStringLiteral("Label5"), QStringLiteral("Offset"));
    t.UnitHead = Msg(28);
    t.ChannelHead = Msg(55);
    t.ErrorHead = Msg(84);
    t.ErrorCount = w.Label_ErrNo->text();
    // The rows at which each selected channel's series has a point.
    QSet<int> pointsAt[10];
    bool selected[10] = {};
    for (int i = 0; i < 10; ++i) {
        selected[i] = w.AryCheckBox[i]->isChecked();
        const int k = w.AryMonName[i]->currentIndex();
        t.Names[i] = selected[i] && !w.AryMonName[i]->isHidden() ? w.AryMonName[i]->currentText() : QStringLiteral("-");
        t.Units[i] = selected[i] ? (w.AryDisp[i]->isChecked() ? w.UnitBuff2.value(k) : w.UnitBuff1.value(k))
                                 : QStringLiteral("-");
        t.Multi[i] = w.MonMulti[i];
        t.Offset[i] = w.MonOffset[i];
        if (selected[i])
            for (const QPointF &p : w.ArySeries[i]->points())
                pointsAt[i].insert(static_cast<int>(std::lround(p.x())));
    }
    const int rows = rowsTaken(w);
    t.Rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        MonitorRow row;
        row.Time = w.SampleTimes[r];
        for (int i = 0; i < 10; ++i) {
            row.Present[i] = selected[i] && pointsAt[i].contains(r);
            // In the unit the unit row names, as the chart draws it.
            if (row.Present[i]) {
                readSampleCell(w, r, i, &row);
                if (!row.Unread[i])
                    row.Values[i] = w.ConvertMonitorUnit(i, row.Values[i]);
            }
        }
        t.Rows.append(row);
    }
    return t;
}

// --- A file into the window -------------------------------------------------

namespace {

// The value range from the file: the end that would cross the other end's
// current value goes first, so that a range wholly above or below the
// current one passes the fields' checks.
void applyRange(TMonitoring &w, const QString &minText, const QString &maxText)
{
    const bool maxFirst = ParseDecimal(minText) >= ParseDecimal(w.XValMax->text());
    auto setMin = [&] {
        w.XValMin->setText(minText);
        w.XValMinExit();
    };
    auto setMax = [&] {
        w.XValMax->setText(maxText);
        w.XValMaxExit();
    };
    if (maxFirst) {
        setMax();
        setMin();
    } else {
        setMin();
        setMax();
    }
}

void applyMultiplier(TMonitoring &w, int i, int position)
{
    QSpinBox *u = w.AryUpDown[i];
    const int p = qBound(u->minimum(), position, u->maximum());
    {
        const QSignalBlocker block(u);
        u->setValue(p);
    }
    w.MonMulti[i] = static_cast<float>(p * 0.01);
    // The field shows the multiplier the up-down now holds.
    w.AryTCMax[i]->setText(TwoDecimals(p * 0.01));
}

// A file's item for a channel (checked against the box): -1, none chosen,
// leaves the box of a channel the file does not select as it is.
void applyItem(TMonitoring &w, const MonitorFileData &d, int i)
{
    if (d.Item[i] < 0)
        return;
    w.AryMonName[i]->setCurrentIndex(d.Item[i]);
    w.AryMonNameChange(i);
}

void applyChannel(TMonitoring &w, const MonitorFileData &d, int i)
{
    applyItem(w, d, i);
    applyMultiplier(w, i, d.MultiPosition[i]);
    w.AryPlus[i]->setText(d.Offset[i]);
    w.AryPlusExit(i);
    w.SetChannelChecked(i, d.Selected[i]);
}

// What the window can show, from its controls.
MonitorFileLimits limitsOf(const TMonitoring &w)
{
    MonitorFileLimits l;
    l.ItemCount = w.AryMonName[0]->count();
    for (const QComboBox *items : w.AryMonName)
        l.ItemCount = qMin(l.ItemCount, items->count());
    l.MultiplierMin = w.AryUpDown[0]->minimum();
    l.MultiplierMax = w.AryUpDown[0]->maximum();
    l.OffsetMin = w.AryOUpDown[0]->minimum();
    l.OffsetMax = w.AryOUpDown[0]->maximum();
    l.TimeBaseMaxMs = w.UpDownSPD->maximum();
    // The slowest continuous recording: the longest one at the fewest points.
    const OptionInt &minutes = QVLOption.CntMonTime, &period = QVLOption.CntMonSmp;
    l.TimeBaseMaxSeconds =
        std::max({l.TimeBaseMaxMs / 1000.0,
                  static_cast<double>(ComputeContinuousTiming(minutes.Max, period.Min, 1).secondsPerDiv),
                  static_cast<double>(ComputeContinuousTiming(minutes.Max, period.Max, 1).secondsPerDiv)});
    l.RangeMilli = qMin(-w.UpDownXValMin->minimum(), w.UpDownXValMax->maximum());
    l.TriggerChannels = static_cast<int>(w.TrigCh.Items.size());
    l.TriggerSlopes = static_cast<int>(w.TrigSlope.Items.size());
    l.LevelMilli = qMin(-w.TrigLvl->minimum(), w.TrigLvl->maximum());
    l.DelayMax = w.TrigPos->maximum();
    return l;
}

} // namespace

void ApplyMonitorFile(TMonitoring &w, const MonitorFileData &d, const QString &fileName)
{
    w.RecordingUnsaved = false;
    w.BottomAxis->setRange(0, 100);
    w.Triggered = false;
    if (!d.OlderLayout) {
        QVLOption.MonAlrmDisp.setChecked(d.AlarmChk);
        QVLOption.MonTripDisp.setChecked(d.TripChk);
        QVLOption.MonTripDataDisp.setChecked(d.TripDatas);
        w.SetupAlarmTripItems();
        applyRange(w, d.XValMin, d.XValMax);
        if (d.TrigCh >= 0 && d.TrigCh < w.TrigCh.Items.size())
            w.TrigCh.ItemIndex = d.TrigCh;
        if (d.TrigSlope >= 0 && d.TrigSlope < w.TrigSlope.Items.size())
            w.TrigSlope.ItemIndex = d.TrigSlope;
        w.TrigSlopeChange();
        w.Edit3->setText(d.TrigLevel);
        w.Edit3Exit();
        w.Edit4->setText(d.TrigDelay);
        w.Edit4Exit();
        SetCheckedAndHandle(w.Trigger, d.Trigger, [&w] { w.TriggerClick(); });
        if (d.HasMemo)
            w.Memo1 = d.Memo;
        for (int i = 0; i < 10; ++i)
            applyChannel(w, d, i);
        w.AryCheckBoxClick();

        // The next run's time base, where the window's present limits (the
        // link and the channels chosen) take it.
        float seconds = 0;
        if (ParseDecimal(d.TimeVal, &seconds)) {
            const double ms = std::round(static_cast<double>(seconds) * 1000.0);
            if (ms >= w.UpDownSPD->minimum() && ms <= w.UpDownSPD->maximum()) {
                w.TimeVal->setText(d.TimeVal);
                w.TimeValExit();
            }
        }
        // The recording keeps the time base it was sampled at.
        w.SetRecordingTimeBase(d.TimeVal, false);
        int errors = 0;
        parseCellInt(d.ErrorCount, &errors);
        w.Label_Err->setVisible(errors >= 1);
        w.Label_ErrNo->setVisible(errors >= 1);
        w.SetChartLabel(w.Label_ErrNo, d.ErrorCount);
    } else {
        for (int i = 0; i < d.ChannelCount; ++i)
            applyItem(w, d, i);
        applyRange(w, d.XValMin, d.XValMax);
        w.UpDownSPD->setValue(d.TimeBasePosition);
        for (int i = 0; i < d.ChannelCount; ++i) {
            applyMultiplier(w, i, d.MultiPosition[i]);
            w.AryPlus[i]->setText(d.Offset[i]);
            w.AryPlusExit(i);
            w.SetChannelChecked(i, d.Selected[i]);
        }
        w.AryCheckBoxClick();
        w.SetRecordingTimeBase(w.TimeVal->text(), false);
    }

    // The recording: the value boxes idle, the series and the table refilled.
    for (int i = 0; i < 10; ++i) {
        w.AryValue[i]->setText(w.IdleValueText);
        w.ArySeries[i]->clear();
    }
    w.TriggerShift = 0;
    QTableWidget *grid = w.ArySeriesBaseGrid;
    grid->setRowCount(static_cast<int>(d.Rows.size()) + 1);
    for (int r = 1; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            delete grid->takeItem(r, c);
    auto setCell = [grid](int row, int column, const QString &text) {
        grid->setItem(row, column, new QTableWidgetItem(text));
    };
    QList<QPointF> points[10];
    const bool trigger = w.Trigger->isChecked();
    for (int r = 0; r < d.Rows.size(); ++r) {
        const MonitorRow &row = d.Rows[r];
        w.SampleTimes[r] = row.Time;
        setCell(r + 1, 0, QString::number(row.Time));
        for (int i = 0; i < 10; ++i) {
            // Channels the file carries no values for (6 to 10 of an older
            // file) get neither table values nor points.
            if (!w.AryCheckBox[i]->isChecked() || !row.Present[i])
                continue;
            // Drawn as a run draws it: the file holds the values before the
            // channel's unit change; a sample not read stands at the
            // channel's point before it (0 at the start).
            if (row.Unread[i]) {
                setCell(r + 1, i + 1, notReadText());
                const bool previous = !points[i].isEmpty();
                points[i].append(QPointF(r, notReadPointY(previous, previous ? points[i].last().y() : 0.0)));
                continue;
            }
            const double v = row.Values[i];
            setCell(r + 1, i + 1, GeneralNumberText(v));
            points[i].append(QPointF(r, w.ConvertMonitorUnit(i, v) * static_cast<double>(w.MonMulti[i]) +
                                            w.MonOffset[i]));
        }
    }
    for (int i = 0; i < 10; ++i)
        w.ArySeries[i]->replace(points[i]);
    w.PointsTaken = static_cast<int>(d.Rows.size());
    // The trigger sample, time 0, is the row whose time is 0 after a larger one.
    if (trigger) {
        // As the run that recorded it: no samples before the trigger when
        // the delay's share of the points is 0.
        const bool noneBefore = PreTriggerCount(w.TrigPos->value(), w.PointsPerChannel) == 0;
        const int triggerRow = monitorTriggerRow(d.Rows, noneBefore);
        if (triggerRow >= 0) {
            w.Triggered = true;
            w.TriggerShift = triggerRow;
        }
    }
    w.ShowWholeRecording();
    w.Chart2->update();
    w.setWindowTitle(w.CaptionBase + u' ' + Msg(1) + fileName + QStringLiteral(" (") + d.TypeForm + d.CapaForm +
                     u')');
}

// --- Pictures ----------------------------------------------------------------

namespace {

struct LegendEntry {
    QColor color;
    QString title;
};

// One entry per series the chart shows, in channel order.
QList<LegendEntry> legendEntries(const TMonitoring &w)
{
    QList<LegendEntry> entries;
    for (int i = 0; i < 10; ++i)
        if (w.ArySeries[i]->isVisible())
            entries.append({w.ArySeries[i]->color(), w.ArySeries[i]->name()});
    return entries;
}

} // namespace

QImage ChartPicture(TMonitoring &w, const QString &footer)
{
    // The selected channels' series take their item names as titles (and
    // keep them).
    for (int i = 0; i < 10; ++i)
        if (w.AryCheckBox[i]->isChecked())
            w.ArySeries[i]->setName(w.AryMonName[i]->currentText());

    // The chart as the window shows it.
    QImage chart(w.Chart2->size(), QImage::Format_RGB32);
    chart.fill(Qt::white);
    {
        QPainter painter(&chart);
        w.Chart2->render(&painter);
    }

    // The legend goes on the picture's left, 10 pixels in and 16 before the
    // chart: drawn here rather than by the chart, whose fixed plot area
    // would make room for it only at a later layout pass.
    const QList<LegendEntry> entries = legendEntries(w);
    const QFont legendFont = w.Chart->legend()->font();
    const QFontMetrics lm(legendFont);
    const int marker = lm.ascent();
    const int gap = lm.horizontalAdvance(u' ');
    int legendWidth = 0;
    for (const LegendEntry &e : entries)
        legendWidth = qMax(legendWidth, marker + gap + lm.horizontalAdvance(e.title));
    const int room = entries.isEmpty() ? 0 : 10 + legendWidth + 16;

    // The footer: the time base in plain black below the chart.
    QFont font = w.Chart2->font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    const int footerHeight = QFontMetrics(font).height() + 6;
    QImage picture(room + chart.width(), chart.height() + footerHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(room, 0, chart);

    const int line = lm.height() + 4;
    int y = (chart.height() - line * static_cast<int>(entries.size())) / 2;
    painter.setFont(legendFont);
    for (const LegendEntry &e : entries) {
        painter.fillRect(QRect(10, y + (line - marker) / 2, marker, marker), e.color);
        painter.setPen(Qt::black);
        painter.drawText(QRect(10 + marker + gap, y, legendWidth, line), Qt::AlignLeft | Qt::AlignVCenter, e.title);
        y += line;
    }

    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, chart.height(), picture.width(), footerHeight), Qt::AlignCenter, footer);
    return picture;
}

bool ExportChartPicture(TMonitoring &w, const QString &path, PictureKind kind, MetafileForm form,
                        const QString &footer, QString *error)
{
    const QImage picture = ChartPicture(w, footer);
    switch (kind) {
    case PictureKind::Bitmap:
        return writeBitmap(path, picture, error);
    case PictureKind::Jpeg:
        return writeJpeg(path, picture, error);
    case PictureKind::Metafile:
        return writeMetafile(path, picture, form, error);
    }
    return false;
}

// --- Save As -----------------------------------------------------------------

namespace {

// The name's extension is added after the dialog, which asked only about the
// name it returned: a file of the final name is asked about here.
bool mayWrite(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    const QString text = LangText(QStringLiteral("Main"), QStringLiteral("Overwrite"),
                                  QStringLiteral("%1 already exists.\nDo you want to replace it?"))
                             .arg(nameOf(path));
    return showMessage(text, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::YesNo, TMonitoring::boxPlacement()) ==
           IdYes;
}

void reportWriteFailure(const QString &path, const QString &error)
{
    box(Msg(16) + u'\n' + path + u'\n' + error, MsgIcon::Error);
}

QString footerText(const TMonitoring &w, const QString &perDivision)
{
    return w.Label_Time->text() + QStringLiteral(": ") + perDivision + w.Label_TimeUnit->text();
}

// Asks for the name to save under with `dialog`, whose filters offer
// `extensions` in their order (".mon", ".csv", ...; the first is the
// default): the filter of the last file's extension comes first, and a name
// without one of them takes the chosen filter's, with the overwrite question
// for that final name. Sets the monitor folder; false when nothing is to be
// saved. `*ext` is the name's extension in capitals.
bool askSaveName(FileDialogRequest &dialog, const QStringList &extensions, QString *name, QString *ext)
{
    dialog.folder = Monitor.MonitorFolder;
    dialog.defaultExtension = extensions.first().mid(1);
    const qsizetype lastAt = extensions.indexOf(upperExt(Monitor.MonitorFileName).toLower());
    dialog.filterIndex = lastAt >= 0 ? static_cast<int>(lastAt) + 1 : 1;
    const QString chosen = toInternalPath(messageService().saveFileName(dialog));
    if (chosen.isEmpty())
        return false;
    if (dialog.chosenFilterIndex > 0)
        dialog.filterIndex = dialog.chosenFilterIndex;
    Monitor.MonitorFolder = folderOf(chosen);
    *name = nameOf(chosen);
    if (name->isEmpty())
        return false;
    *ext = upperExt(*name);
    if (!extensions.contains(ext->toLower())) {
        const QString add = extensions.value(dialog.filterIndex - 1, extensions.first());
        *name += add;
        *ext = add.toUpper();
        if (!mayWrite(joinPath(Monitor.MonitorFolder, *name)))
            return false;
    }
    return true;
}

// The picture an extension in capitals names, if any.
std::optional<PictureKind> pictureKindOf(const QString &ext)
{
    if (ext == QLatin1String(".WMF"))
        return PictureKind::Metafile;
    if (ext == QLatin1String(".JPG"))
        return PictureKind::Jpeg;
    if (ext == QLatin1String(".BMP"))
        return PictureKind::Bitmap;
    return std::nullopt;
}

void saveContinuous(TMonitoring &w)
{
    QString name, ext;
    if (!askSaveName(w.SaveDialog3, {QStringLiteral(".bmp"), QStringLiteral(".jpg"), QStringLiteral(".wmf")}, &name,
                     &ext))
        return;
    const QString path = joinPath(Monitor.MonitorFolder, name);
    const PictureKind kind = pictureKindOf(ext).value_or(PictureKind::Bitmap);
    QString error;
    bool ok = false;
    {
        const WaitCursor wait;
        ok = ExportChartPicture(w, path, kind, MetafileForm::Placeable, footerText(w, w.ChartTimePerDivText()), &error);
    }
    if (!ok)
        reportWriteFailure(path, error);
}

} // namespace

void MonFileClick(TMonitoring &w)
{
    if (QVLOption.CntMon.Checked()) {
        saveContinuous(w);
        return;
    }
    QString name, ext;
    if (!askSaveName(w.SaveDialog1,
                     {QStringLiteral(".mon"), QStringLiteral(".csv"), QStringLiteral(".bmp"), QStringLiteral(".jpg"),
                      QStringLiteral(".wmf")},
                     &name, &ext))
        return;
    Monitor.MonitorFileName = name;
    const QString path = joinPath(Monitor.MonitorFolder, name);
    const QString footer = footerText(w, w.ChartTimePerDivText());
    QString error;
    bool ok = false;
    {
        const WaitCursor wait;
        if (const std::optional<PictureKind> kind = pictureKindOf(ext))
            ok = ExportChartPicture(w, path, *kind, MetafileForm::Enhanced, footer, &error);
        else if (ext == QLatin1String(".CSV"))
            ok = writeMonitorTable(path, MonitorTableFromWindow(w), App.DecimalComma, &error);
        else
            ok = WriteRecording(w, path, &error);
    }
    if (!ok) {
        // Nothing was written: the caption keeps naming the last file.
        reportWriteFailure(path, error);
        return;
    }
    if (ext == QLatin1String(".MON") || ext == QLatin1String(".CSV"))
        w.RecordingUnsaved = false;
    if (ext == QLatin1String(".MON"))
        w.setWindowTitle(w.CaptionBase + u' ' + Msg(1) + Monitor.MonitorFileName);
}

// --- Open ----------------------------------------------------------------------

void MonFileOpenClick(TMonitoring &w)
{
    w.FileBuff1.clear();
    w.FileBuff2.clear();
    w.FileBuff3.clear();
    for (QPlainTextEdit *list : w.AryTrigBuff)
        list->clear();
    FileDialogRequest &dialog = w.OpenDialog1;
    dialog.folder = Monitor.MonitorFolder;
    const QString chosen = toInternalPath(messageService().openFileName(dialog));
    if (chosen.isEmpty())
        return;
    OpenMonitorFile(w, chosen);
}

bool WriteRecording(const TMonitoring &w, const QString &path, QString *error)
{
    return writeMonitorFile(path, MonitorFileFromWindow(w), error);
}

bool OpenMonitorFile(TMonitoring &w, const QString &chosen)
{
    // The folder and name are taken before the content is checked.
    Monitor.MonitorFolder = folderOf(chosen);
    Monitor.MonitorFileName = nameOf(chosen);
    if (Monitor.MonitorFileName.isEmpty())
        return false;

    const WaitCursor wait;
    const TextReadResult file = readTextFile(chosen);
    if (!file.ok) {
        box(chosen + u'\n' + file.error, MsgIcon::Error);
        return false;
    }
    const bool lastLineCut =
        !file.text.isEmpty() && !file.text.endsWith(u'\n') && !file.text.endsWith(u'\r');
    // Everything is checked before anything is applied: a refused file
    // leaves the window's recording and settings as they were.
    const MonitorFileRead read = readMonitorFileLines(splitLines(file.text), lastLineCut);
    const MonitorFileData &d = read.data;
    const auto refuseDamaged = [&chosen](const QString &damage) {
        box(LangText(QStringLiteral("Monitor"), QStringLiteral("FileDamaged"),
                     QStringLiteral("The monitor file is damaged and was not opened.")) +
                u'\n' + chosen + u'\n' + damage,
            MsgIcon::Error);
        return false;
    };
    // A file that is not whole (empty, of another kind, cut short in its
    // settings) has no type to compare.
    if (!read.ok())
        return refuseDamaged(read.damage);
    const inverter &current = Model.CurrentInverter;
    if (d.TypeForm != current.TypeForm) {
        const QString identity = d.OlderLayout ? d.TypeForm + d.CapaForm + u' '
                                               : d.TypeForm + d.CapaForm + QStringLiteral(" (") + d.CpuVer +
                                                     QStringLiteral(") ");
        box(Msg(9) + u'\n' + identity + Msg(86), MsgIcon::Warning);
        return false;
    }
    if (!d.OlderLayout && d.CpuVer != current.CpuVer) {
        const QString text = Msg(14) + QStringLiteral("\n* ") + d.TypeForm + d.CapaForm + QStringLiteral(" (") +
                             d.CpuVer + QStringLiteral(") ") + Msg(87);
        if (showMessage(text, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::OkCancel,
                        TMonitoring::boxPlacement()) != IdOk)
            return false;
    }
    // Every setting is one the window can show, or nothing is shown.
    if (const QString misfit = monitorFileMisfit(read, limitsOf(w)); !misfit.isEmpty())
        return refuseDamaged(misfit);
    ApplyMonitorFile(w, d, Monitor.MonitorFileName);
    if (read.cutLine > 0)
        box(LangText(QStringLiteral("Monitor"), QStringLiteral("FileLineCut"),
                     QStringLiteral("The file ends in the middle of a sample line (line %1): the file was cut short "
                                    "while it was written. That line was left out."))
                    .arg(read.cutLine) +
                u'\n' + chosen,
            MsgIcon::Warning);
    return true;
}

// --- Free memo -------------------------------------------------------------------

void FreeMemoClick(TMonitoring &w)
{
    // One dialog per click, gone when the click is done.
    TFreeMemo dialog(&w, &w.Memo1);
    dialog.setLines(w.Memo1);
    if (MonitorFileCommandHooks.ShowFreeMemo)
        MonitorFileCommandHooks.ShowFreeMemo(dialog);
    else
        dialog.exec();
}

} // namespace qvl
