// The monitoring window's file commands offscreen: Save As and Open through
// the window's controls, the files they refuse, the exports' choice by
// extension, the chart after a picture, and the free memo dialog.
#include <QChart>
#include <QCoreApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QValueAxis>
#include <gtest/gtest.h>
#include <memory>

#include "MonitorTestSupport.h"
#include "monitor/MonitorChart.h"
#include "monitor/MonitorFileCommands.h"
#include "monitor/QVL_FreeMemo.h"
#include "monitor/QVL_Mon.h"
#include "model/Language.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"

using namespace qvl;
using qvl::test::MonitorFolder;

namespace {

std::string s(const QString &t)
{
    return t.toStdString();
}

class MonitorFileWindow : public ::testing::Test {
protected:
    MonitorFileWindow()
    {
        Model.InvalidInputMessage = Msg(67);
        w = std::make_unique<TMonitoring>();
        w->FormCreate();
        w->CaptionBase = QStringLiteral("Monitoring");
        Monitor.MonitorFolder = folder.model.path(QStringLiteral("runs"));
        folder.model.write(QStringLiteral("runs/readme.txt"), "");
    }

    ScriptedMessageService &boxes() { return folder.model.folder.boxes; }
    QString runPath(const QString &name) const { return folder.model.path(QStringLiteral("runs/") + name); }

    // A recording of `rows` samples in channels 1 and 3 (channel 2 selected
    // without points): channel 1 holds 12.3 + r, channel 3 "Err." in row 1.
    void record(int rows)
    {
        for (int i = 0; i < 10; ++i)
            w->AryCheckBox[i]->setChecked(i < 3);
        w->AryCheckBoxClick();
        w->ArySeriesBaseGrid->setRowCount(rows + 1);
        for (int i = 0; i < 10; ++i)
            w->ArySeries[i]->clear();
        for (int r = 0; r < rows; ++r) {
            w->SampleTimes[r] = r * 100;
            w->setSampleCell(0, r + 1, QString::number(r * 100));
            const double v1 = 12.3 + r;
            w->setSampleCell(1, r + 1, QString::number(v1));
            w->ArySeries[0]->append(r, v1 * w->MonMulti[0] + w->MonOffset[0]);
            w->setSampleCell(3, r + 1, r == 1 ? QStringLiteral("Err.") : QString::number(-r));
            w->ArySeries[2]->append(r, -r);
        }
        w->PointsTaken = rows;
    }

    void setMultiplier(int i, const char *text)
    {
        w->AryTCMax[i]->setText(QString::fromLatin1(text));
        w->AryTCMaxExit(i);
    }
    void setOffset(int i, const char *text)
    {
        w->AryPlus[i]->setText(QString::fromLatin1(text));
        w->AryPlusExit(i);
    }

    // Save As with the dialog answering `name` in the runs folder and the
    // filter left on `filter`.
    void saveAs(const QString &name, int filter = 1)
    {
        boxes().fileAnswers << runPath(name);
        boxes().filterAnswers << filter;
        MonFileClick(*w);
    }
    void open(const QString &name)
    {
        boxes().fileAnswers << runPath(name);
        MonFileOpenClick(*w);
    }

    MonitorFolder folder;
    std::unique_ptr<TMonitoring> w;
};

TEST_F(MonitorFileWindow, SaveAndOpenBringBackTheRecordingAndItsSettings)
{
    record(3);
    setMultiplier(0, "0.53");
    setOffset(0, "-12");
    w->AryMonName[2]->setCurrentIndex(4);
    w->AryMonNameChange(2);
    w->Memo1 = QStringList{QStringLiteral("C:\\new"), QStringLiteral("  indented line")};
    w->XValMax->setText(QStringLiteral("150"));
    w->XValMaxExit();
    w->Label_ErrNo->setText(QStringLiteral("2"));
    w->TrigCh.ItemIndex = 2;
    w->TrigSlope.ItemIndex = 1;
    saveAs(QStringLiteral("run1"));
    ASSERT_TRUE(QFile::exists(runPath(QStringLiteral("run1.mon")))) << s(boxes().texts().join(u'|'));
    EXPECT_EQ(s(Monitor.MonitorFileName), "run1.mon");
    EXPECT_EQ(s(w->windowTitle()), s(QStringLiteral("Monitoring ") + Msg(1) + QStringLiteral("run1.mon")));

    // Everything changes, then the file comes back.
    record(5);
    setMultiplier(0, "3");
    setOffset(0, "40");
    w->AryMonName[2]->setCurrentIndex(1);
    w->AryMonNameChange(2);
    w->AryCheckBox[1]->setChecked(false);
    w->Memo1.clear();
    w->TrigCh.ItemIndex = 0;
    w->TrigSlope.ItemIndex = 0;
    w->TriggerChannel = 0;
    w->Triggered = true;
    w->XValMax->setText(QStringLiteral("90"));
    w->XValMaxExit();
    boxes().clear();
    open(QStringLiteral("run1.mon"));
    EXPECT_TRUE(boxes().shown.isEmpty()) << s(boxes().texts().join(u'|'));

    EXPECT_EQ(w->PointsTaken, 3);
    EXPECT_FLOAT_EQ(w->MonMulti[0], 0.53f);
    EXPECT_EQ(w->AryUpDown[0]->value(), 53);
    // The multiplier field shows the file's multiplier, not the one before.
    EXPECT_EQ(s(w->AryTCMax[0]->text()), "0.53");
    EXPECT_EQ(w->MonOffset[0], -12);
    EXPECT_EQ(w->AryMonName[2]->currentIndex(), 4);
    EXPECT_TRUE(w->AryCheckBox[1]->isChecked());
    EXPECT_EQ(w->Memo1, (QStringList{QStringLiteral("C:\\new"), QStringLiteral("  indented line")}));
    EXPECT_EQ(s(w->XValMax->text()), "150.00");
    EXPECT_EQ(s(w->Label_ErrNo->text()), "2");
    EXPECT_FALSE(w->Triggered);
    EXPECT_EQ(w->TrigCh.ItemIndex, 2);
    EXPECT_EQ(w->TriggerChannel, 2);
    EXPECT_EQ(w->TrigSlope.ItemIndex, 1);
    ASSERT_EQ(w->ArySeries[0]->count(), 3);
    EXPECT_NEAR(w->ArySeries[0]->at(2).y(), 14.3 * 0.53 - 12, 1e-4);
    // Selected, but saved without points: it comes back as zeros.
    ASSERT_EQ(w->ArySeries[1]->count(), 3);
    EXPECT_EQ(w->ArySeries[1]->at(2).y(), w->MonOffset[1]);
    ASSERT_EQ(w->ArySeries[2]->count(), 3);
    EXPECT_EQ(w->ArySeries[2]->at(1).y(), 0); // "Err." was saved as 0
    EXPECT_EQ(w->SampleTimes[2], 200);
    EXPECT_EQ(s(w->ArySeriesBaseGrid->item(3, 1)->text()), "14.3");
    EXPECT_EQ(w->ArySeriesBaseGrid->item(4, 1), nullptr); // the old fifth row is gone
    EXPECT_EQ(s(w->windowTitle()),
              s(QStringLiteral("Monitoring ") + Msg(1) + QStringLiteral("run1.mon (MX104.0)")));
}

// An opened recording is drawn as the run drew it: the channel's unit
// change (here the free unit's factor) before the multiplier and offset,
// so that a later step of the multiplier does not move the trace.
TEST_F(MonitorFileWindow, AnOpenedRecordingIsDrawnInTheChannelsUnit)
{
    record(3);
    setMultiplier(0, "0.53");
    setOffset(0, "-12");
    saveAs(QStringLiteral("run1"));
    QVLOption.FreeUnitMon.init(true);
    QVLOption.Edit9 = QStringLiteral("2.00");
    open(QStringLiteral("run1.mon"));
    ASSERT_EQ(w->ArySeries[0]->count(), 3);
    const double opened = w->ArySeries[0]->at(2).y();
    EXPECT_NEAR(opened, 14.3 * 2 * 0.53 - 12, 1e-4);
    w->recomputePoints(0, false);
    EXPECT_NEAR(w->ArySeries[0]->at(2).y(), opened, 1e-4);
    QVLOption.FreeUnitMon.init(false);
}

// What a refused file must leave as it was.
struct WindowState {
    QString title, xMin, xMax, timeVal, timeLabel, level, delay, errors;
    int points = 0, gridRows = 0, trigCh = 0, trigSlope = 0;
    QList<int> items, multipliers, offsets, seriesPoints;
    QList<bool> selected;
    QStringList memo;
    bool alarm = false, trip = false, tripData = false, trigger = false;
    double bottomMin = 0, bottomMax = 0;
    bool operator==(const WindowState &) const = default;
};

WindowState stateOf(const TMonitoring &w)
{
    WindowState st{w.windowTitle(),       w.XValMin->text(),     w.XValMax->text(), w.TimeVal->text(),
                   w.Label_TimeVal->text(), w.Edit3->text(),       w.Edit4->text(),   w.Label_ErrNo->text()};
    st.points = w.PointsTaken;
    st.gridRows = w.ArySeriesBaseGrid->rowCount();
    st.trigCh = w.TrigCh.ItemIndex;
    st.trigSlope = w.TrigSlope.ItemIndex;
    for (int i = 0; i < 10; ++i) {
        st.items << w.AryMonName[i]->currentIndex();
        st.multipliers << w.AryUpDown[i]->value();
        st.offsets << w.MonOffset[i];
        st.seriesPoints << static_cast<int>(w.ArySeries[i]->count());
        st.selected << w.AryCheckBox[i]->isChecked();
    }
    st.memo = w.Memo1;
    st.alarm = QVLOption.MonAlrmDisp.Checked();
    st.trip = QVLOption.MonTripDisp.Checked();
    st.tripData = QVLOption.MonTripDataDisp.Checked();
    st.trigger = w.Trigger->isChecked();
    st.bottomMin = w.BottomAxis->min();
    st.bottomMax = w.BottomAxis->max();
    return st;
}

// A file of another drive type or CPU version is refused with the question
// about it; a file that is not whole, or whose settings the window cannot
// show, is refused as damaged, naming the line. Either way the window keeps
// its recording, its settings and its caption.
TEST_F(MonitorFileWindow, ARefusedFileKeepsTheWindowAsItWas)
{
    record(4);
    saveAs(QStringLiteral("kept.mon"));
    const QStringList good = monitorFileLines(MonitorFileFromWindow(*w));
    ASSERT_EQ(good[16].left(5), "Data1");
    const QString items = QString::number(w->AryMonName[0]->count());
    const auto with = [&good](int line, const QString &text) {
        QStringList l = good;
        l[line - 1] = text;
        return l;
    };
    const auto bytes = [](const QStringList &lines) { return lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n"; };
    QStringList tooLong = good;
    for (int r = 4; r <= kMonitorFileMaxRows; ++r)
        tooLong << QStringLiteral("%1,1,2,3,4,5,6,7,8,9,10").arg(r);
    const QStringList older = {"MX10", "4.0", "x,1,2,3,4,5", "x,80,5,10,10,10", "x,0,0,0,0,0", "2500,1,0,0,0,0",
                               "0,1.5,0,0,0,0"};
    const auto olderWith = [&older](int line, const QString &text) {
        QStringList l = older;
        l[line - 1] = text;
        return l;
    };
    QByteArray binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20);
    binary += QByteArray(64, '\0');

    const struct {
        const char *name;
        QByteArray file;
        QList<int> answers;
        QString text; // the box's, or for a damaged file its line ("line 8") or the words
    } cases[] = {
        {"another type", bytes(with(2, "MX20")), {}, Msg(9) + "\nMX204.0 (V100) " + Msg(86)},
        {"another CPU version, cancelled", bytes(with(4, "V200")), {IdCancel},
         Msg(14) + "\n* MX104.0 (V200) " + Msg(87)},
        {"an empty file", QByteArray(), {}, "the file is empty"},
        {"a picture", binary, {}, "line 2"},
        {"cut short in its settings", bytes(good.mid(0, 18)), {}, "line 19"},
        {"cut short in a settings line", bytes(good.mid(0, 17) << "Data2,100,10"), {}, "line 18"},
        {"an alarm flag of 2", bytes(with(5, "2")), {}, "line 5"},
        {"a value range beyond the axis", bytes(with(8, "0,1e9")), {}, "line 8"},
        {"a value range upside down", bytes(with(8, "100,0")), {}, "line 8"},
        {"a time base of 1e308", bytes(with(9, "1e308")), {}, "line 9"},
        {"a time base of -5", bytes(with(9, "-5")), {}, "line 9"},
        {"a time base of 0", bytes(with(9, "0")), {}, "line 9"},
        {"a trigger channel of 10", bytes(with(10, "10")), {}, "line 10"},
        {"a trigger slope of 3", bytes(with(11, "3")), {}, "line 11"},
        {"a trigger level of 600", bytes(with(12, "600")), {}, "line 12"},
        {"a trigger delay of 101", bytes(with(13, "101")), {}, "line 13"},
        {"an error count below 0", bytes(with(15, "-1")), {}, "line 15"},
        {"items 99 and -5", bytes(with(17, "Data1,99,-5,2,3,4,5,6,7,8,9")), {}, "line 17"},
        {"an item one past the list", bytes(with(17, "Data1,0," + items + ",2,3,4,5,6,7,8,9")), {}, "line 17"},
        {"a selected channel without an item", bytes(with(17, "Data1,-1,1,2,3,4,5,6,7,8,9")), {}, "line 17"},
        {"a multiplier of 0", bytes(with(18, "Data2,0,100,100,100,100,100,100,100,100,100")), {}, "line 18"},
        {"an offset of 501", bytes(with(19, "Data3,501,0,0,0,0,0,0,0,0,0")), {}, "line 19"},
        {"an offset of 1.5", bytes(with(19, "Data3,1.5,0,0,0,0,0,0,0,0,0")), {}, "line 19"},
        {"a selection of 2", bytes(with(20, "Data4,2,1,1,0,0,0,0,0,0,0")), {}, "line 20"},
        {"more than 10000 rows", bytes(tooLong), {}, QString("line %1").arg(20 + kMonitorFileMaxRows + 1)},
        {"an older file's item 99", bytes(olderWith(3, "x,99,2,3,4,5")), {}, "line 3"},
        {"an older file's time base position 5", bytes(olderWith(6, "5,1,0,0,0,0")), {}, "line 6"},
        {"an older file's range end of 0", bytes(olderWith(4, "x,0,5,10,10,10")), {}, "line 4"},
    };
    w->BottomAxis->setRange(20, 70);
    const WindowState before = stateOf(*w);
    const QString damaged = LangText("Monitor", "FileDamaged", "?");
    ASSERT_EQ(s(damaged), "The monitor file is damaged and was not opened.");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        folder.model.write(QStringLiteral("runs/bad.mon"), c.file);
        boxes().clear();
        boxes().answers = c.answers;
        open(QStringLiteral("bad.mon"));
        ASSERT_EQ(boxes().shown.size(), 1) << s(boxes().texts().join(u'|'));
        const MessageRequest &box = boxes().shown[0].request;
        if (c.text.startsWith(QStringLiteral("line")) || c.text.startsWith(QStringLiteral("the file"))) {
            EXPECT_EQ(box.icon, MsgIcon::Error);
            const QString head = damaged + u'\n' + runPath(QStringLiteral("bad.mon")) + u'\n' + c.text;
            EXPECT_TRUE(box.text.startsWith(head) && !box.text.mid(head.size(), 1).contains(QRegularExpression("\\d")))
                << s(box.text);
        } else {
            EXPECT_EQ(s(box.text), s(c.text));
        }
        EXPECT_EQ(stateOf(*w), before);
        // ...and a Save after it writes the recording, not zeros.
        EXPECT_EQ(monitorFileLines(MonitorFileFromWindow(*w)), good);
        // The refused file is still the remembered name.
        EXPECT_EQ(s(Monitor.MonitorFileName), "bad.mon");
    }
    // A continuous recording's time base, beyond any run's, opens: the chart
    // names it, and the next run keeps a time base it can take.
    writeTextLines(runPath(QStringLiteral("long.mon")), with(9, "3600"));
    boxes().clear();
    open(QStringLiteral("long.mon"));
    EXPECT_TRUE(boxes().shown.isEmpty()) << s(boxes().texts().join(u'|'));
    EXPECT_EQ(s(w->Label_TimeVal->text()), "3600");
    EXPECT_EQ(s(w->TimeVal->text()), s(before.timeVal));

    // OK to the CPU question reads the file.
    writeTextLines(runPath(QStringLiteral("cpu.mon")), with(4, "V200"));
    boxes().clear();
    boxes().answers = {IdOk};
    open(QStringLiteral("cpu.mon"));
    EXPECT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(w->PointsTaken, 4);
    EXPECT_EQ(w->BottomAxis->min(), 0);
}

// A file that ends without its last line break was cut short while it was
// written (a full disk): its last sample row may hold a number cut short, so
// it is left out, and the user is told which line that was.
TEST_F(MonitorFileWindow, ARowCutShortAtTheEndIsLeftOutWithAWord)
{
    record(4);
    const QStringList good = monitorFileLines(MonitorFileFromWindow(*w));
    const QByteArray whole = good.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
    const QByteArray lastLine = good.constLast().toLatin1();
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        // "...,0.000000" cut to "...,0.00": every field there, the last one short.
        {"cut in its last field", whole.left(whole.size() - 2 - 4)},
        {"cut after its third field", whole.left(whole.size() - 2 - lastLine.size()) +
                                          lastLine.left(lastLine.indexOf(',', lastLine.indexOf(',') + 1) + 3)},
    };
    for (const auto &c : cases) {
        record(2);
        folder.model.write(QStringLiteral("runs/cut.mon"), c.bytes);
        boxes().clear();
        open(QStringLiteral("cut.mon"));
        ASSERT_EQ(boxes().shown.size(), 1) << c.name;
        EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Warning) << c.name;
        EXPECT_TRUE(boxes().shown[0].request.text.contains(QStringLiteral("(line %1)").arg(good.size())))
            << s(boxes().shown[0].request.text);
        EXPECT_TRUE(boxes().shown[0].request.text.endsWith(runPath(QStringLiteral("cut.mon")))) << c.name;
        EXPECT_EQ(w->PointsTaken, 3) << c.name;
        EXPECT_EQ(w->ArySeries[0]->count(), 3) << c.name;
    }
    // The whole file opens without a word.
    folder.model.write(QStringLiteral("runs/whole.mon"), whole);
    boxes().clear();
    open(QStringLiteral("whole.mon"));
    EXPECT_TRUE(boxes().shown.isEmpty());
    EXPECT_EQ(w->PointsTaken, 4);
}

TEST_F(MonitorFileWindow, ARangeAboveOrBelowTheCurrentOneOpensWithoutAComplaint)
{
    record(2);
    const struct {
        const char *range;
        const char *min;
        const char *max;
    } cases[] = {{"200,300", "200.00", "300.00"}, {"-300,-200", "-300.00", "-200.00"}, {"0,100", "0.00", "100.00"}};
    for (const auto &c : cases) {
        QStringList l = monitorFileLines(MonitorFileFromWindow(*w));
        l[7] = QString::fromLatin1(c.range);
        writeTextLines(runPath(QStringLiteral("range.mon")), l);
        boxes().clear();
        open(QStringLiteral("range.mon"));
        EXPECT_TRUE(boxes().shown.isEmpty()) << c.range << ": " << s(boxes().texts().join(u'|'));
        EXPECT_EQ(s(w->XValMin->text()), c.min) << c.range;
        EXPECT_EQ(s(w->XValMax->text()), c.max) << c.range;
    }
}

// A file of a fired triggered run: its trigger row is time 0 on the axis,
// and the recording shows from its first row on.
TEST_F(MonitorFileWindow, ATriggeredFileTakesItsTriggerRowAsTimeZero)
{
    record(6);
    MonitorFileData d = MonitorFileFromWindow(*w);
    const int times[6] = {0, 100, 200, 0, 100, 200};
    for (int r = 0; r < 6; ++r)
        d.Rows[r].Time = times[r];
    d.Trigger = true;
    writeMonitorFile(runPath(QStringLiteral("trig.mon")), d);
    d.Trigger = false;
    writeMonitorFile(runPath(QStringLiteral("plain.mon")), d);

    open(QStringLiteral("trig.mon"));
    EXPECT_TRUE(w->Triggered);
    EXPECT_EQ(w->TriggerShift, 3);
    EXPECT_EQ(w->TriggerPoint(), 3);
    EXPECT_EQ(w->BottomAxis->min(), 0);
    ASSERT_FALSE(w->m_timeLabels.isEmpty());
    EXPECT_EQ(w->m_timeLabels.first().at, 3);
    EXPECT_EQ(w->m_timeLabels.first().text, QStringLiteral("0"));

    open(QStringLiteral("plain.mon"));
    EXPECT_FALSE(w->Triggered);
    EXPECT_EQ(w->TriggerShift, 0);
    EXPECT_EQ(w->TriggerPoint(), -1);
    EXPECT_EQ(w->BottomAxis->min(), 0);
}

// A file of a triggered run whose delay kept no samples before the trigger:
// the trigger sample is its first row, at time 0, and the axis is labelled
// as the run labelled it, from 0 at point 0. A run with a delay that did not
// fire also begins at time 0: it keeps no trigger point.
TEST_F(MonitorFileWindow, ADelayZeroTriggerFileLabelsItsAxisAsTheRunDid)
{
    record(6);
    MonitorFileData d = MonitorFileFromWindow(*w);
    for (int r = 0; r < 6; ++r)
        d.Rows[r].Time = r * 100;
    d.Trigger = true;
    d.TrigDelay = QStringLiteral("0");
    writeMonitorFile(runPath(QStringLiteral("delay0.mon")), d);
    d.TrigDelay = QStringLiteral("50");
    writeMonitorFile(runPath(QStringLiteral("waited.mon")), d);

    open(QStringLiteral("delay0.mon"));
    EXPECT_TRUE(w->Triggered);
    EXPECT_EQ(w->TriggerPoint(), 0);
    // What the live run drew once its trigger stood at point 0.
    const QList<TimeAxisLabel> live =
        TimeAxisLabels(false, w->ChartTimePerDiv(), w->PointsPerChannel, w->PointsTaken, 0);
    ASSERT_FALSE(w->m_timeLabels.isEmpty());
    EXPECT_EQ(w->m_timeLabels.first().at, 0);
    EXPECT_EQ(w->m_timeLabels.first().text, QStringLiteral("0"));
    ASSERT_EQ(w->m_timeLabels.size(), live.size());
    for (qsizetype i = 0; i < live.size(); ++i) {
        EXPECT_EQ(w->m_timeLabels[i].at, live[i].at) << i;
        EXPECT_EQ(w->m_timeLabels[i].text, live[i].text) << i;
    }

    open(QStringLiteral("waited.mon"));
    ASSERT_GT(w->PointsPerChannel, 1);
    EXPECT_FALSE(w->Triggered);
    EXPECT_EQ(w->TriggerPoint(), -1);
}

TEST_F(MonitorFileWindow, TheExtensionAddedAfterTheDialogIsAskedAbout)
{
    record(2);
    folder.model.write(QStringLiteral("runs/run1.mon"), "old");
    // run1 with the monitor filter becomes run1.mon, which exists: No keeps it.
    boxes().answers = {IdNo};
    saveAs(QStringLiteral("run1"));
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_TRUE(boxes().shown[0].request.text.startsWith(QStringLiteral("run1.mon")));
    QFile f(runPath(QStringLiteral("run1.mon")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    f.close();

    // Yes replaces it.
    boxes().clear();
    boxes().answers = {IdYes};
    saveAs(QStringLiteral("run1"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("###\r\n"));

    // A name with a known extension was asked about by the dialog itself;
    // an unknown one gets the filter's extension.
    const struct {
        const char *name;
        int filter;
        const char *written;
    } cases[] = {{"run2", 4, "run2.jpg"}, {"run2.txt", 1, "run2.txt.mon"}, {"run3.csv", 1, "run3.csv"},
                 {"run4", 3, "run4.bmp"}, {"run5", 5, "run5.wmf"}};
    for (const auto &c : cases) {
        boxes().clear();
        saveAs(QString::fromLatin1(c.name), c.filter);
        EXPECT_TRUE(boxes().shown.isEmpty()) << c.name << ": " << s(boxes().texts().join(u'|'));
        EXPECT_TRUE(QFile::exists(runPath(QString::fromLatin1(c.written)))) << c.written;
        EXPECT_EQ(s(Monitor.MonitorFileName), c.written);
    }
    // The next dialog starts on the filter of the last kind saved.
    boxes().fileAnswers << QString();
    MonFileClick(*w);
    EXPECT_EQ(boxes().fileRequests.last().filterIndex, 5);
}

TEST_F(MonitorFileWindow, TheContinuousLayoutSavesPicturesOnly)
{
    record(2);
    QVLOption.CntMon.init(true);
    Monitor.MonitorFileName = QStringLiteral("last.mon");
    const struct {
        const char *name;
        int filter;
        const char *written;
        bool placeable;
    } cases[] = {{"run1.csv", 1, "run1.csv.bmp", false}, {"run2", 3, "run2.wmf", true}, {"run3.jpg", 1, "run3.jpg", false}};
    for (const auto &c : cases) {
        boxes().clear();
        saveAs(QString::fromLatin1(c.name), c.filter);
        EXPECT_TRUE(boxes().shown.isEmpty()) << c.name << ": " << s(boxes().texts().join(u'|'));
        QFile f(runPath(QString::fromLatin1(c.written)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.written;
        if (c.placeable) {
            EXPECT_TRUE(f.readAll().startsWith(QByteArray::fromHex("d7cdc69a"))) << c.written;
        }
        // The dialog of this layout; the remembered name stays.
        EXPECT_EQ(s(boxes().fileRequests.last().defaultExtension), "bmp");
        EXPECT_EQ(s(Monitor.MonitorFileName), "last.mon");
    }
    QVLOption.CntMon.init(false);
}

// The continuous layout's picture names the time base the chart was
// recorded at in its footer: the continuous field typed since (for the next
// run) changes nothing in the picture.
TEST_F(MonitorFileWindow, AContinuousPictureNamesTheRecordingsTimeBase)
{
    record(3);
    w->SetRecordingTimeBase(QStringLiteral("2.0"), false);
    QVLOption.CntMon.init(true);
    QList<QImage> pictures;
    for (const char *typed : {"2.0", "100", "0.5"}) {
        SCOPED_TRACE(typed);
        w->ContTimeVal->setText(QString::fromLatin1(typed));
        const QString name = QStringLiteral("cont%1.bmp").arg(pictures.size());
        saveAs(name);
        pictures.append(QImage(runPath(name)));
        ASSERT_FALSE(pictures.last().isNull());
        EXPECT_EQ(pictures.last(), pictures.first());
    }
    QVLOption.CntMon.init(false);
}

TEST_F(MonitorFileWindow, AFailedWriteIsReportedAndTheCaptionStays)
{
    record(2);
    w->setWindowTitle(QStringLiteral("before"));
    for (const char *name : {"run.mon", "run.csv", "run.jpg"}) {
        boxes().clear();
        boxes().fileAnswers << folder.model.path(QStringLiteral("missing/")) + QString::fromLatin1(name);
        boxes().filterAnswers << 1;
        MonFileClick(*w);
        ASSERT_EQ(boxes().shown.size(), 1) << name;
        EXPECT_TRUE(boxes().shown[0].request.text.startsWith(Msg(16))) << name;
        EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Error);
        EXPECT_EQ(s(w->windowTitle()), "before") << name;
    }
}

TEST_F(MonitorFileWindow, APictureLeavesTheChartAsItWas)
{
    record(3);
    // As the user sees it: the window shown, the chart laid out.
    w->show();
    QCoreApplication::processEvents();
    const QRect geometry = w->Chart2->geometry();
    const QString title = w->ArySeries[3]->name();
    for (const char *name : {"pic.bmp", "missing/pic.jpg"}) {
        boxes().clear();
        boxes().fileAnswers << runPath(QString::fromLatin1(name));
        MonFileClick(*w);
        EXPECT_EQ(w->Chart2->geometry(), geometry) << name;
        EXPECT_FALSE(w->Chart->legend()->isVisible()) << name;
    }
    // The selected channels keep their item names as series titles.
    EXPECT_EQ(s(w->ArySeries[0]->name()), s(w->AryMonName[0]->currentText()));
    EXPECT_EQ(s(w->ArySeries[3]->name()), s(title));
    // Wider than the chart by the legend, taller by the footer; the legend
    // shows each selected channel's colour, also of channel 2, which has no
    // point to draw in the plot.
    for (const char *name : {"pic.bmp", "pic2.jpg"}) {
        SCOPED_TRACE(name);
        if (QString::fromLatin1(name).endsWith(QLatin1String(".jpg"))) {
            boxes().fileAnswers << runPath(QString::fromLatin1(name));
            MonFileClick(*w);
        }
        const QImage picture(runPath(QString::fromLatin1(name)));
        ASSERT_FALSE(picture.isNull());
        EXPECT_GT(picture.width(), geometry.width());
        EXPECT_GT(picture.height(), geometry.height());
        const int legendWidth = picture.width() - geometry.width();
        for (int ch : {0, 1, 2}) {
            const QColor colour = w->ArySeries[ch]->color();
            bool found = false;
            for (int y = 0; y < geometry.height() && !found; ++y)
                for (int x = 0; x < legendWidth && !found; ++x) {
                    const QColor p = picture.pixelColor(x, y);
                    // JPEG keeps a colour within a few steps.
                    found = qAbs(p.red() - colour.red()) + qAbs(p.green() - colour.green()) +
                                qAbs(p.blue() - colour.blue()) <
                            24;
                }
            EXPECT_TRUE(found) << "channel " << ch + 1;
        }
    }
}

TEST_F(MonitorFileWindow, TheTableTakesTheSampleTableInBothDialects)
{
    record(2);
    setMultiplier(0, "2");
    setOffset(0, "10");
    // The plotted points hold converted values; the table the read ones.
    w->ArySeries[0]->replace(1, 1, 999);
    for (bool comma : {false, true}) {
        App.DecimalComma = comma;
        w->setSampleCell(1, 2, comma ? QStringLiteral("13,3") : QStringLiteral("13.3"));
        const QStringList l = monitorTableLines(MonitorTableFromWindow(*w), comma);
        ASSERT_EQ(l.size(), 9);
        const QString sep = comma ? QStringLiteral(";") : QStringLiteral(",");
        const QStringList row1 = l[8].split(sep);
        EXPECT_EQ(s(row1[0]), "100");
        EXPECT_EQ(s(row1[1]), comma ? "13,300000" : "13.300000");
        EXPECT_EQ(s(row1[2]), comma ? "0,000000" : "0.000000"); // selected, no points
        EXPECT_EQ(s(row1[3]), ""); // "Err.": not read
        EXPECT_EQ(s(l[0]), "MX104.0");
        EXPECT_EQ(s(l[3].split(sep)[1]), "2");
    }
    App.DecimalComma = false;
}

// With Unit Chg. the unit row names the changed unit, and the values are in
// that unit, as the chart shows them, in both dialects.
TEST_F(MonitorFileWindow, TheTableWritesItsValuesInTheUnitItsUnitRowNames)
{
    record(2);
    w->AryMonName[0]->setCurrentIndex(1); // output current, "(%)" or "(A)"
    w->AryMonNameChange(0);
    w->AryDisp[0]->setChecked(true);
    Monitor.CurrentBase = 52;
    w->AryDispClick(0);
    ASSERT_EQ(s(w->AryUnit[0]->text()), "(A)");
    for (bool comma : {false, true}) {
        SCOPED_TRACE(comma);
        App.DecimalComma = comma;
        w->setSampleCell(1, 2, comma ? QStringLiteral("50,5") : QStringLiteral("50.5"));
        const QStringList l = monitorTableLines(MonitorTableFromWindow(*w), comma);
        ASSERT_EQ(l.size(), 9);
        const QString sep = comma ? QStringLiteral(";") : QStringLiteral(",");
        EXPECT_EQ(s(l[2].split(sep)[1]), "(A)");
        const QStringList row1 = l[8].split(sep);
        // 12.3 % and 50.5 % of 52 A.
        EXPECT_EQ(s(l[7].split(sep)[1]), comma ? "6,396000" : "6.396000");
        EXPECT_EQ(s(row1[1]), comma ? "26,260000" : "26.260000");
    }
    App.DecimalComma = false;
}

TEST_F(MonitorFileWindow, FreeMemoWorksOnACopyAndGoesAfterEachClick)
{
    w->Memo1 = QStringList{QStringLiteral("one"), QStringLiteral("  two")};
    const struct {
        const char *name;
        std::function<void(TFreeMemo &)> user;
        QStringList after;
    } cases[] = {
        {"closed without OK", [](TFreeMemo &d) { d.Memo1->setPlainText(QStringLiteral("changed")); d.reject(); },
         {QStringLiteral("one"), QStringLiteral("  two")}},
        {"Clear, then closed", [](TFreeMemo &d) { d.Button2Click(); d.reject(); },
         {QStringLiteral("one"), QStringLiteral("  two")}},
        {"OK keeps leading blanks", [](TFreeMemo &d) { d.Memo1->setPlainText(QStringLiteral("  a\nb")); d.Button1Click(); },
         {QStringLiteral("  a"), QStringLiteral("b")}},
        {"Clear, then OK", [](TFreeMemo &d) { d.Button2Click(); d.Button1Click(); }, {}},
    };
    for (const auto &c : cases) {
        QStringList shown;
        const QStringList before = w->Memo1;
        MonitorFileCommandHooks.ShowFreeMemo = [&](TFreeMemo &d) {
            shown = d.lines();
            c.user(d);
        };
        FreeMemoClick(*w);
        EXPECT_EQ(shown, before) << c.name;
        EXPECT_EQ(w->Memo1, c.after) << c.name;
        EXPECT_TRUE(w->findChildren<TFreeMemo *>().isEmpty()) << c.name;
    }
    // An empty memo is saved as the bare memo line.
    record(1);
    saveAs(QStringLiteral("memo.mon"));
    QStringList l;
    ASSERT_TRUE(readTextLines(runPath(QStringLiteral("memo.mon")), &l));
    EXPECT_EQ(s(l.value(15)), "Memo,");

    // A memo that starts with empty lines shows them, and OK keeps them.
    const QStringList spaced{QString(), QString(), QStringLiteral("third")};
    w->Memo1 = spaced;
    QStringList shownLines;
    MonitorFileCommandHooks.ShowFreeMemo = [&](TFreeMemo &d) {
        shownLines = d.lines();
        d.Button1Click();
    };
    FreeMemoClick(*w);
    EXPECT_EQ(shownLines, spaced);
    EXPECT_EQ(w->Memo1, spaced);
}

TEST_F(MonitorFileWindow, AnOlderFileSetsChannelsOneToFiveAndKeepsTheRest)
{
    record(2);
    setMultiplier(7, "3");
    w->AryCheckBox[6]->setChecked(true);
    w->AryCheckBoxClick();
    writeTextLines(runPath(QStringLiteral("old.mon")),
                   {QStringLiteral("MX10"), QStringLiteral("4.0"), QStringLiteral("x,1,2,3,4,5"),
                    QStringLiteral("x,80,5,10,10,10"), QStringLiteral("x,0,0,0,0,0"),
                    QStringLiteral("2500,1,0,0,0,0"), QStringLiteral("0,1.5,0,0,0,0"),
                    QStringLiteral("200,2.5,0,0,0,0")});
    boxes().clear();
    open(QStringLiteral("old.mon"));
    EXPECT_TRUE(boxes().shown.isEmpty()) << s(boxes().texts().join(u'|'));
    EXPECT_EQ(w->PointsTaken, 2);
    EXPECT_EQ(s(w->XValMax->text()), "80.00");
    EXPECT_EQ(w->UpDownSPD->value(), 2500);
    EXPECT_EQ(w->AryUpDown[1]->value(), 50);
    EXPECT_EQ(w->AryUpDown[7]->value(), 300); // channel 8 keeps its own
    EXPECT_TRUE(w->AryCheckBox[6]->isChecked());
    EXPECT_EQ(w->ArySeries[0]->count(), 2);
    EXPECT_EQ(w->ArySeries[6]->count(), 0); // no values in the file
}

} // namespace
