// The monitoring window offscreen: its channel rows, the catalogue and the
// settings it loads and keeps, the checks of its fields and its close, and
// what a failed read leaves on the display.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QValueAxis>
#include <QPushButton>
#include <QSpinBox>
#include <QLineSeries>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTest>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "MonitorTestSupport.h"
#include "comm/CommState.h"
#include "monitor/MonitorCatalogue.h"
#include "monitor/QVL_Mon.h"
#include "monitor/RatedValues.h"
#include "platform/IniFile.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "support/AssistiveToggle.h"

using namespace qvl;
using qvl::test::MonitorFolder;

namespace {

class MonitoringWindow : public ::testing::Test {
protected:
    // Members are built before this body runs, so the folder exists when the message is set. The
    // field checks show this text for input that is no number, and the tests expect it as Msg(67).
    MonitoringWindow() { Model.InvalidInputMessage = Msg(67); }

    // A window made as the program makes it; `commands` records what it asks
    // of the main window's Monitor command.
    std::unique_ptr<TMonitoring> create()
    {
        // The hook has to be in place before FormCreate, which already reports through it: right
        // after create() the list holds one entry. The lambda keeps a pointer to the fixture, so
        // the window must not outlive the test; the tests hold it in a local unique_ptr.
        auto w = std::make_unique<TMonitoring>();
        w->Hooks.SetMonitorCommandsEnabled = [this](bool on) { commands.append(on); };
        w->FormCreate();
        return w;
    }
    ScriptedMessageService &boxes() { return folder.model.folder.boxes; }
    // A shown window whose readouts land in `shown`, with CH1 to CH`channels`
    // selected and "." as the decimal mark.
    std::unique_ptr<TMonitoring> readoutWindow(QStringList &shown, int channels)
    {
        // Fixes the decimal mark before the window is made, since the readout texts are compared
        // literally, "0.4 (s)" for example.
        App.DecimalComma = false;
        auto w = create();
        w->show();
        // The list is held by reference, so the caller declares it before the window and the
        // window goes first.
        w->ShowReadout = [&shown](const QString &m) { shown.append(m); };
        // Sets all ten boxes instead of just the wanted ones, because a new window starts with CH1
        // to CH5 checked.
        for (int c = 0; c < 10; ++c)
            w->AryCheckBox[c]->setChecked(c < channels);
        return w;
    }

    MonitorFolder folder;
    // One entry for each report, in order, so a test sees how often the command was switched as
    // well as its last state.
    QList<bool> commands;
};

TEST_F(MonitoringWindow, RowGeometryAtTheDesignedSize)
{
    // Made without FormCreate: the geometry has to be right from the constructor alone, with no
    // catalogue loaded.
    TMonitoring w;
    // The item list starts at x = 60 and ends 5 pixels before the unit label: 60 + (x - 65) = x -
    // 5.
    const int itemWidth = w.Label_Unit->x() - 65;
    // The first and the last row are enough to fix both the start and the pitch: 20 + 24 * 9 = 236
    // for CH10, while an error of one pixel in the pitch would show there as nine.
    for (int i : {0, 9}) {
        const int y = 20 + 24 * i;
        EXPECT_EQ(w.AryMonName[i]->geometry(), QRect(60, y, itemWidth, 21)) << i;
        EXPECT_EQ(w.AryCheckBox[i]->y(), y + 2);
        EXPECT_EQ(w.AryCheckBox[i]->text(), QStringLiteral("CH%1").arg(i + 1));
        EXPECT_EQ(w.AryUnit[i]->y(), y + 2);
        // The Tag property carries the row's index, counted from 0 while the visible label counts
        // from 1.
        EXPECT_EQ(w.AryTCMax[i]->property("Tag").toInt(), i);
    }
    EXPECT_EQ(w.AryMonName[9]->y(), 236);
}

TEST_F(MonitoringWindow, CreationLoadsTheCatalogueIntoEveryRowAndTheDefaults)
{
    const auto w = create();
    EXPECT_TRUE(w->MonItemsAvailable);
    // A list of exactly one entry: creation reports the command's state once, not once for the
    // catalogue and again for the settings.
    EXPECT_EQ(commands, QList<bool>{true});
    EXPECT_EQ(w->MonItemCount, 8);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(w->AryMonName[i]->count(), 8) << i;
        // Channels 9 and 10 default to items 8 and 9, which the catalogue
        // does not have: they show item 0.
        EXPECT_EQ(w->AryMonName[i]->currentIndex(), i < 8 ? i : 0) << i;
        EXPECT_EQ(w->AryCheckBox[i]->isChecked(), i < 5) << i;
    }
    EXPECT_EQ(w->AryMonName[0]->itemText(1), QStringLiteral("Output current"));
    // Items the table cannot read are listed but cannot be chosen.
    const auto *items = qobject_cast<QStandardItemModel *>(w->AryMonName[0]->model());
    ASSERT_NE(items, nullptr);
    // Item 4 is the last one that can be chosen and item 5 the first that cannot. CH6 still
    // defaults to item 5, which is why its entry in MonSelect has a ParaIndex of -1 below.
    EXPECT_TRUE(items->item(4)->isEnabled());
    EXPECT_FALSE(items->item(5)->isEnabled());
    EXPECT_EQ(w->MonSelect[5].ParaIndex, -1);
    EXPECT_EQ(w->MonSelect[3].BitNo, QStringLiteral("0"));
    EXPECT_EQ(w->FA10Index, 4);
    EXPECT_EQ(w->FA11Index, 5);
    // The five channels checked by default are counted, without any click having been made.
    EXPECT_EQ(w->SampledCount, 5);
    // No link check has found the drive: Start stays off.
    EXPECT_FALSE(w->MonStart->isEnabled());
    EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join(u'|').toStdString();
}

TEST_F(MonitoringWindow, TypeWithoutMonitorItemsDisablesTheCommand)
{
    // The type's file is replaced and the type selected before the window is made, because
    // FormCreate loads the catalogue of whichever type is current at that moment.
    folder.model.write(QStringLiteral("dat/MX20/Info.ini"), MonitorFolder::readFixture(QStringLiteral("NoMonitor.ini")));
    folder.model.select(QStringLiteral("MX20"), QStringLiteral("MX20"), QStringLiteral("V100"), QStringLiteral("4.0"));
    const auto w = create();
    EXPECT_FALSE(w->MonItemsAvailable);
    EXPECT_EQ(commands, QList<bool>{false});
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(boxes().shown[0].request.text, Msg(8));
    EXPECT_EQ(boxes().shown[0].request.icon, MsgIcon::Warning);
    EXPECT_EQ(w->AryMonName[0]->count(), 0);

    // A later load of a type with items offers the window again.
    folder.model.select(QStringLiteral("MX10_V100"), QStringLiteral("MX10"), QStringLiteral("V100"),
                        QStringLiteral("4.0"));
    // The list comes first and the settings second: the settings choose an entry in each row, and
    // until the list is loaded the rows of this window are empty.
    w->LoadMonitorItemList();
    w->LoadMonitorSettings();
    EXPECT_EQ(commands, (QList<bool>{false, true}));
    EXPECT_EQ(w->AryMonName[2]->currentIndex(), 2);
}

TEST_F(MonitoringWindow, SettingsSurviveARestartOnlyWithKeepMonitorSetup)
{
    {
        // The inner blocks destroy each window before the next is made, so what comes back can
        // only have passed through the stored settings and not through a window still alive.
        const auto w = create();
        w->AryMonName[2]->setCurrentIndex(4);
        // QComboBox sends its activated signal for a user's pick but not for setCurrentIndex, so
        // the test runs the handler itself. The same pairing appears in the other tests that
        // choose an item from code.
        w->AryMonNameChange(2);
        w->AryTCMax[2]->setText(QStringLiteral("1.5"));
        // Leaving the field is what takes the text over: "1.5" becomes the multiplier 1.5 and is
        // written back with two decimals, which is the form expected after the restart.
        w->AryTCMaxExit(2);
        w->AryCheckBox[7]->setChecked(true);
        w->AryCheckBoxClick();
        w->SetChannelColor(1, 42);
        w->FormClose();
    }
    QVLOption.MonKeep.init(true);
    {
        const auto w = create();
        EXPECT_EQ(w->AryMonName[2]->currentIndex(), 4);
        EXPECT_EQ(w->AryTCMax[2]->text(), QStringLiteral("1.50"));
        EXPECT_FLOAT_EQ(w->MonMulti[2], 1.5f);
        EXPECT_TRUE(w->AryCheckBox[7]->isChecked());
        EXPECT_EQ(w->SwatchColor(1), 42);
        w->FormClose();
    }
    // The second window was closed with the option on, so a kept setup exists by now. Switching
    // the option off before the third window shows that loading looks at it too: the rows are back
    // at their defaults.
    QVLOption.MonKeep.init(false);
    const auto w = create();
    EXPECT_EQ(w->AryMonName[2]->currentIndex(), 2);
    EXPECT_EQ(w->AryTCMax[2]->text(), QStringLiteral("1.00"));
    EXPECT_FALSE(w->AryCheckBox[7]->isChecked());
}

// What the trigger controls show a user: the heading, the source and slope
// displays, the highlighted channel label and the slope's hint.
struct TriggerView {
    // The comparison is the defaulted one, so a field added here is compared without further work.
    // It has to be filled in triggerView and printed by the operator below as well, or a mismatch
    // in it would be hard to read.
    bool heading = false, source = false, slope = false;
    QString sourceText;
    bool sourceEnabled = false;
    QList<int> highlighted;
    QString slopeHint;
    bool operator==(const TriggerView &) const = default;
};

// GoogleTest finds this operator through the argument's namespace and uses it to print both sides
// of a failed EXPECT_EQ. It must stay in the same namespace as TriggerView; otherwise a failure
// shows no readable values. Channels are printed as the user sees them, index 2 as CH3.
std::ostream &operator<<(std::ostream &out, const TriggerView &v)
{
    out << "heading " << v.heading << ", source " << v.source << " " << v.sourceText.toStdString() << " enabled "
        << v.sourceEnabled << ", slope " << v.slope << " " << v.slopeHint.toStdString() << ", highlighted";
    for (int i : v.highlighted)
        out << " CH" << i + 1;
    return out;
}

TriggerView triggerView(const TMonitoring &w)
{
    TriggerView v;
    // The windows compared here are never shown, so isVisible() would be false for every control.
    // isVisibleTo() tells whether a control would appear if the tab did, which keeps a hidden
    // heading apart from a hidden window.
    v.heading = w.Label_Trg->isVisibleTo(w.TabSheet2);
    // A label and its display count as one: if either is hidden, the pair is not reported as
    // shown. The slope's label and picture are joined the same way.
    v.source = w.Label_CH->isVisibleTo(w.TabSheet2) && w.TrgCHDisp->isVisibleTo(w.TabSheet2);
    v.slope = w.Label_Slope->isVisibleTo(w.TabSheet2) && w.Image6->isVisibleTo(w.TabSheet2);
    v.sourceText = w.TrgCHDisp->text();
    v.sourceEnabled = w.TrgCHDisp->isEnabled();
    // A channel counts as highlighted when its label is both red and bold, so a restore that
    // brings back just one of the two differs from the view set by hand.
    for (int i = 0; i < 10; ++i)
        if (w.AryTrgCH[i]->styleSheet().contains(QStringLiteral("red")) && w.AryTrgCH[i]->font().bold())
            v.highlighted.append(i);
    v.slopeHint = w.Image6->toolTip();
    return v;
}

// Kept trigger settings come back as the user left them: the next start
// shows what setting them by hand showed.
TEST_F(MonitoringWindow, RestoredTriggerSettingsShowAsSetByHand)
{
    // On before the first window is made and for the whole test, so that it covers both the
    // closing of one window and the loading of the next.
    QVLOption.MonKeep.init(true);
    // Two cases because a restored trigger can be on or off. With the trigger off, the source and
    // slope chosen earlier still have to come back, though the heading is hidden.
    const struct {
        const char *name;
        bool on;
        int channel;
        int slopeSteps;
    } cases[] = {
        {"trigger on CH3, slope Down", true, 2, 1},
        {"trigger off, source CH3, slope Both", false, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TriggerView byHand;
        {
            const auto w = create();
            // A click toggles, so just the boxes in the wrong state are clicked. CH1 to CH4 end up
            // selected, which makes CH3 available as the trigger's source.
            for (int i = 0; i < 10; ++i)
                if (w->AryCheckBox[i]->isChecked() != (i < 4))
                    QTest::mouseClick(w->AryCheckBox[i], Qt::LeftButton);
            // The first case leaves its trigger on in the kept settings, so the second case's
            // window opens with it on. Clicking it off where needed and then on makes both cases
            // pass through the same switching on.
            if (w->Trigger->isChecked())
                QTest::mouseClick(w->Trigger, Qt::LeftButton);
            QTest::mouseClick(w->Trigger, Qt::LeftButton);
            ASSERT_TRUE(w->Trigger->isChecked());
            QTest::mouseClick(w->AryTrgCH[c.channel], Qt::LeftButton);
            for (int k = 0; k < c.slopeSteps; ++k)
                QTest::mouseDClick(w->Image6, Qt::LeftButton);
            // Switched off last: the source and the slope are chosen while the trigger is on, and
            // the off case then shows what stays of them.
            if (!c.on)
                QTest::mouseClick(w->Trigger, Qt::LeftButton);
            // Taken before the close, as the user last saw the controls. The checks that follow
            // make sure the setup by hand worked; without them two equally wrong views would
            // compare as equal.
            byHand = triggerView(*w);
            EXPECT_EQ(byHand.sourceText, QStringLiteral("CH3"));
            EXPECT_EQ(byHand.heading, c.on);
            w->FormClose();
        }
        const auto w = create();
        EXPECT_EQ(w->Trigger->isChecked(), c.on);
        EXPECT_EQ(w->TriggerChannel, c.channel);
        EXPECT_EQ(triggerView(*w), byHand);
    }
    QVLOption.MonKeep.init(false);
}

TEST_F(MonitoringWindow, FailedReadKeepsTheAlarmAndTripDisplay)
{
    const auto w = create();
    // Texts are given so that a read taken as a success would have something to write over "A,C,"
    // and "OH".
    w->fc91Buff = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // Entries 0 to 9 of MonSelect belong to the channels. Entries 10 and 11 are set here for the
    // two reads below, the alarm word and the trip code.
    w->MonSelect[10] = MonitorSelectFor(QStringLiteral("FD01"));
    w->MonSelect[11] = MonitorSelectFor(QStringLiteral("FD00"));
    w->Label_Alarm->setText(QStringLiteral("A,C,"));
    w->Label_Trip->setText(QStringLiteral("OH"));
    // No port is open: both reads fail.
    w->ShowAlarmWord();
    w->ShowTripCode();
    EXPECT_EQ(Link.CommError, 1);
    EXPECT_EQ(w->Label_Alarm->text(), QStringLiteral("A,C,"));
    EXPECT_EQ(w->Label_Trip->text(), QStringLiteral("OH"));
    EXPECT_FALSE(w->Tripped);
    // isHidden() is used because the window is never shown: isVisible() would be false whether or
    // not the error number had been revealed.
    EXPECT_FALSE(w->Label_ErrNo->isHidden());
    EXPECT_EQ(w->Label_ErrNo->text(), QStringLiteral("2"));
}

TEST_F(MonitoringWindow, CloseIsRefusedWhenAnyCheckFails)
{
    const auto w = create();
    // Drops whatever creation may have shown, so that the lists compared below hold the boxes of
    // this check alone.
    boxes().clear();
    // The first multiplier is bad; every later field is good.
    w->AryTCMax[0]->setText(QStringLiteral("abc"));
    // The bad field is the first one on purpose. The good fields checked after it must not clear
    // InvalidInput again, or the close would go through on the result of the last field.
    EXPECT_FALSE(w->FormCloseQuery());
    EXPECT_EQ(boxes().texts(), QStringList{Msg(67)});
    EXPECT_TRUE(w->InvalidInput);

    boxes().clear();
    w->AryTCMax[0]->setText(QStringLiteral("2"));
    // This time the last row's offset is bad. 600 is pulled back to the limit of 500 and the close
    // is still refused, so that the user sees the corrected value before the window goes.
    w->AryPlus[9]->setText(QStringLiteral("600"));
    EXPECT_FALSE(w->FormCloseQuery());
    EXPECT_EQ(boxes().texts(), QStringList{Msg(41)});
    EXPECT_EQ(w->AryPlus[9]->text(), QStringLiteral("500"));

    boxes().clear();
    // The same query now passes because the field holds the corrected 500. With a run in progress
    // it is refused again, this time without any box.
    EXPECT_TRUE(w->FormCloseQuery());
    Monitor.MonitorRunning = true;
    EXPECT_FALSE(w->FormCloseQuery());
    EXPECT_TRUE(boxes().shown.isEmpty());
    Monitor.MonitorRunning = false;
}

TEST_F(MonitoringWindow, MultiplierAndOffsetFields)
{
    const auto w = create();
    // The up-down counts in hundredths, so 0.29 has to give 29. The value is chosen with care:
    // 0.29 * 100 in double arithmetic is slightly below 29, and plain truncation would make it 28.
    w->AryTCMax[1]->setText(QStringLiteral("0.29"));
    w->AryTCMaxExit(1);
    EXPECT_EQ(w->AryUpDown[1]->value(), 29);
    EXPECT_FLOAT_EQ(w->MonMulti[1], 0.29f);
    EXPECT_EQ(w->AryTCMax[1]->text(), QStringLiteral("0.29"));

    // Offsets are whole numbers and the fraction is cut, not rounded: 12.6 gives 12, in the field,
    // the up-down and MonOffset alike.
    w->AryPlus[1]->setText(QStringLiteral("12.6"));
    w->AryPlusExit(1);
    EXPECT_EQ(w->MonOffset[1], 12);
    EXPECT_EQ(w->AryOUpDown[1]->value(), 12);
    EXPECT_EQ(w->AryPlus[1]->text(), QStringLiteral("12"));

    // A refused multiplier keeps the last accepted one.
    w->AryTCMax[1]->setText(QStringLiteral("0"));
    w->AryTCMaxExit(1);
    EXPECT_EQ(w->AryTCMax[1]->text(), QStringLiteral("0.01"));
    EXPECT_FLOAT_EQ(w->MonMulti[1], 0.29f);
    EXPECT_TRUE(w->InvalidInput);
}

TEST_F(MonitoringWindow, UnitChangeFollowsTheItem)
{
    const auto w = create();
    w->AryMonName[0]->setCurrentIndex(1); // "(A)"
    w->AryMonNameChange(0);
    EXPECT_TRUE(w->AryDisp[0]->isEnabled());
    w->AryDisp[0]->setChecked(true);
    w->AryDispClick(0);
    EXPECT_EQ(w->AryUnit[0]->text(), QStringLiteral("(A)"));
    // The item's value is a percentage of the current base: 50 with a base of 52 gives 50 * 52 /
    // 100 = 26.0. The base is set by hand so that the result does not depend on the drive type.
    Monitor.CurrentBase = 52;
    EXPECT_DOUBLE_EQ(w->ConvertMonitorUnit(0, 50), 26.0);

    w->AryMonName[0]->setCurrentIndex(0); // "(-)"
    w->AryMonNameChange(0);
    // Picking an item without a choice of unit has to clear the box as well as disable it. Left
    // checked, the box would go on asking for a conversion that the item does not have.
    EXPECT_FALSE(w->AryDisp[0]->isEnabled());
    EXPECT_FALSE(w->AryDisp[0]->isChecked());
    EXPECT_EQ(w->AryUnit[0]->text(), QStringLiteral("(Hz)"));
}

// The zoom switch's cursor and a channel's unit follow their boxes however
// they change: an assistive tool's toggle, which sends no click, and the
// settings the window restores.
TEST_F(MonitoringWindow, TheZoomAndUnitBoxesRulesFollowEveryChange)
{
    const auto w = create();
    w->show();
    // Read from the chart's viewport, the widget the mouse is over when it is on the chart.
    const auto cursor = [&] { return w->Chart2->viewport()->cursor().shape(); };
    qvl::test::toggleAccessibly(w->CheckBoxZoom);
    EXPECT_EQ(cursor(), Qt::CrossCursor);

    MonitorSettings s = w->CurrentSettings();
    // The toggle above turned the zoom on, so the stored settings must say off for the load to
    // change the box. Storing them unchanged would leave the cursor's rule untested.
    s.Zoom = false;
    IniFile ini(App.ProgramIniPath);
    const inverter &inv = Model.CurrentInverter;
    ASSERT_TRUE(WriteMonitorSettings(ini, s, inv.TypeForm, inv.CapaForm, inv.CpuVer, true));
    w->LoadMonitorSettings();
    EXPECT_FALSE(w->CheckBoxZoom->isChecked());
    EXPECT_EQ(cursor(), Qt::ArrowCursor);

    w->AryMonName[0]->setCurrentIndex(1); // "(%)", or "(A)" shown in amperes
    w->AryMonNameChange(0);
    ASSERT_TRUE(w->AryDisp[0]->isEnabled());
    qvl::test::toggleAccessibly(w->AryDisp[0]);
    EXPECT_EQ(w->AryUnit[0]->text(), QStringLiteral("(A)"));
    qvl::test::toggleAccessibly(w->AryDisp[0]);
    EXPECT_EQ(w->AryUnit[0]->text(), QStringLiteral("(%)"));
}

TEST_F(MonitoringWindow, TimeBaseRaisedOnlyWhenBelowTheNewMinimum)
{
    const auto w = create();
    // With the alarm check on, one more value is read in each round: four channels make a
    // SampledCount of 5, and 10 - 1 = 9 channels stay usable.
    w->AlarmChk = true;
    // The recording length is shared among the sampled values: 3000 / 5 = 600 points for each. The
    // growth step expected below is the same 3000 plus 50.
    QVLOption.MonRecPoint.Position = 3000;
    w->MinReadPeriod = 40;
    for (int i = 0; i < 10; ++i)
        w->AryCheckBox[i]->setChecked(i < 4);
    w->TimeVal->setText(QStringLiteral("25"));
    w->TimeValExit();
    w->AryCheckBoxClick();
    EXPECT_EQ(w->SampledCount, 5);
    EXPECT_EQ(w->UsableChannels, 9);
    EXPECT_EQ(w->PointsPerChannel, 600);
    EXPECT_EQ(w->SeriesGrowthStep, 3050);
    // The up-down counts milliseconds and its minimum is read period * sampled values * 5, so 40 *
    // 5 * 5 = 1000. The 25000 typed before lies above it and has to stay.
    EXPECT_EQ(w->UpDownSPD->minimum(), 1000);
    EXPECT_EQ(w->UpDownSPD->value(), 25000);
    EXPECT_EQ(w->TimeVal->text(), QStringLiteral("25.0"));

    // A faster read lowers the minimum; the time base stays.
    w->MinReadPeriod = 20;
    w->AryCheckBoxClick();
    EXPECT_EQ(w->UpDownSPD->minimum(), 500);
    EXPECT_EQ(w->UpDownSPD->value(), 25000);

    // 0.6 s is 600 ms, allowed while the minimum is 500. Raising the read period to 40 again puts
    // the minimum at 1000, above the time base, which now has to follow in the up-down and in the
    // field.
    w->TimeVal->setText(QStringLiteral("0.6"));
    w->TimeValExit();
    w->MinReadPeriod = 40;
    w->AryCheckBoxClick();
    EXPECT_EQ(w->UpDownSPD->value(), 1000);
    EXPECT_EQ(w->TimeVal->text(), QStringLiteral("1.0"));
}

// A channel box changed without a click (a screen reader's toggle, the
// keyboard) recomputes the selection and the smallest time base as a click
// does.
TEST_F(MonitoringWindow, ChannelBoxesFollowEveryChangeOfState)
{
    const auto w = create();
    w->show();
    QVLOption.MonRecPoint.Position = 3000;
    w->MinReadPeriod = 40;
    // Starts from two selected channels, CH1 and CH2, reached by clicks, so that the counts after
    // each toggle can be compared with what clicking gives.
    for (int i = 0; i < 10; ++i)
        if (w->AryCheckBox[i]->isChecked() != (i < 2))
            QTest::mouseClick(w->AryCheckBox[i], Qt::LeftButton);
    ASSERT_EQ(w->SampledCount, 2);
    const struct {
        const char *name;
        std::function<void(QCheckBox *)> toggle;
    } ways[] = {
        {"a screen reader's toggle",
         [](QCheckBox *box) {
             QAccessibleInterface *a = QAccessible::queryAccessibleInterface(box);
             // An ASSERT inside a lambda leaves the lambda and not the test. The check of the
             // box's state after way.toggle() is what stops the test when the toggle did not
             // happen.
             ASSERT_NE(a, nullptr);
             ASSERT_NE(a->actionInterface(), nullptr);
             a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
        {"the space key",
         [](QCheckBox *box) {
             box->setFocus();
             QTest::keyClick(box, Qt::Key_Space);
         }},
        {"a change from code", [](QCheckBox *box) { box->toggle(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // Each way switches CH4 on and off again. Both directions are covered, and the next way
        // starts from the same two channels.
        way.toggle(w->AryCheckBox[3]);
        ASSERT_TRUE(w->AryCheckBox[3]->isChecked());
        EXPECT_EQ(w->SampledCount, 3);
        // 3000 points shared by three channels. The minimum time base follows the count as well:
        // 40 * 3 * 5 = 600 with CH4 and 40 * 2 * 5 = 400 without it.
        EXPECT_EQ(w->PointsPerChannel, 1000);
        EXPECT_EQ(w->UpDownSPD->minimum(), 40 * 3 * 5);
        EXPECT_TRUE(w->AryMonName[3]->isEnabled());
        EXPECT_TRUE(w->ArySeries[3]->isVisible());
        way.toggle(w->AryCheckBox[3]);
        ASSERT_FALSE(w->AryCheckBox[3]->isChecked());
        EXPECT_EQ(w->SampledCount, 2);
        EXPECT_EQ(w->UpDownSPD->minimum(), 40 * 2 * 5);
        EXPECT_FALSE(w->AryMonName[3]->isEnabled());
    }
}

TEST_F(MonitoringWindow, NoChannelKeepsThePointsPerChannel)
{
    const auto w = create();
    for (int i = 0; i < 10; ++i)
        w->SetChannelChecked(i, false);
    // With no channel selected there is nothing to divide the recording by, so the old number has
    // to stay. 77 is a mark put there to recognise it afterwards.
    w->PointsPerChannel = 77;
    w->AryCheckBoxClick();
    EXPECT_EQ(w->SampledCount, 0);
    EXPECT_EQ(w->PointsPerChannel, 77);
    EXPECT_FALSE(w->AryMonName[0]->isEnabled());
    EXPECT_FALSE(w->TrgCHDisp->isEnabled());
}

TEST_F(MonitoringWindow, ReadTimeFromTheBaudRateWithoutALink)
{
    const auto w = create();
    // No link is up, so there is no reply to time and the read time comes from the speed setting.
    // The speed and the margin are both set here because the expected numbers hold for these
    // settings.
    RSset.CommSpeed = 3; // 9,600
    QVLOption.ComSpMarg.Position = 30;
    w->MeasureReadTime();
    EXPECT_FALSE(w->LinkOk);
    EXPECT_EQ(w->ReadTime, 26);
    EXPECT_EQ(w->MinReadPeriod, 60);
}

TEST_F(MonitoringWindow, TriggerMarkerFollowsTheLevel)
{
    const auto w = create();
    // The field is left as a user leaves it: the text is checked, rewritten with two decimals and
    // taken as the level, and the marker moves to it.
    w->Edit3->setText(QStringLiteral("50"));
    w->Edit3Exit();
    EXPECT_EQ(w->Edit3->text(), QStringLiteral("50.00"));
    // 50 of 0 .. 100: the marker's middle on the plot's centre line.
    EXPECT_EQ(w->TrigMak->y() + w->MarkerHalfHeight, qRound(w->Chart->plotArea().center().y()));
    // Out of range, so the text is corrected to the limit of 500.00, while the level in effect
    // stays at the last accepted 50.
    w->Edit3->setText(QStringLiteral("600"));
    w->Edit3Exit();
    EXPECT_EQ(w->Edit3->text(), QStringLiteral("500.00"));
    EXPECT_FLOAT_EQ(w->TriggerLevel, 50.0f);
}

class RatedValuesTest : public ::testing::Test {
protected:
    MonitorFolder folder;
};

// In these forms the digit after the leading 2 tells the voltages apart: a 4 goes with 400 and a 2
// with 200. A letter in front, as in S2400, must not shift the place that is looked at. The
// current base is the same for all three.
TEST_F(RatedValuesTest, VoltageFromTheCapacityDigitWithoutFE71)
{
    IniFile(App.ProgramIniPath).writeString(QStringLiteral("Options"), QStringLiteral("CheckInv"), QStringLiteral("1"));
    const struct {
        const char *capa;
        double volts;
    } cases[] = {{"S2400", 400}, {"24.0", 400}, {"22.2", 200}};
    for (const auto &c : cases) {
        Model.CurrentInverter.CapaForm = QString::fromLatin1(c.capa);
        UpdateCurrentVoltageBase();
        EXPECT_DOUBLE_EQ(Monitor.VoltageBase, c.volts) << c.capa;
        EXPECT_DOUBLE_EQ(Monitor.CurrentBase, 5.2);
    }
}

TEST_F(RatedValuesTest, OnLineOptionChecksTheLinkWhenThePortIsClosed)
{
    IniFile(App.ProgramIniPath).writeString(QStringLiteral("Options"), QStringLiteral("CheckInv"), QStringLiteral("1"));
    Model.CurrentInverter.CapaForm = QStringLiteral("24.0");
    // An earlier check succeeded, and the port has been closed since.
    Monitor.LinkOk = true;
    ASSERT_EQ(Link.CommPortOpen, 0);
    // The first call runs with CheckBox3 still off and shows that a closed port alone does not
    // trigger a new check. The second call differs in that option and nothing else, so the change
    // of LinkOk can be put down to it.
    UpdateCurrentVoltageBase();
    EXPECT_TRUE(Monitor.LinkOk) << "without the option the earlier check stands";

    QVLOption.CheckBox3.init(true);
    UpdateCurrentVoltageBase();
    // The link was checked anew (no port here) and the table values stand.
    EXPECT_FALSE(Monitor.LinkOk);
    EXPECT_DOUBLE_EQ(Monitor.VoltageBase, 400);
    EXPECT_DOUBLE_EQ(Monitor.CurrentBase, 5.2);
}

} // namespace

namespace {

// A run's samples of CH1: values 0, 10, 20 in the sample table and on the chart.
void putSamples(TMonitoring &w)
{
    // Row 0 holds no sample: sample k lies in row k + 1, and channel c, counted from 0, in column
    // c + 1. A point on the chart has to be added for each row, since a step recomputes point k
    // from the cell of row k + 1. The table takes ownership of the items.
    w.ArySeriesBaseGrid->setRowCount(4);
    const double values[] = {0, 10, 20};
    for (int k = 0; k < 3; ++k) {
        w.ArySeriesBaseGrid->setItem(k + 1, 1, new QTableWidgetItem(QString::number(values[k])));
        w.ArySeries[0]->append(k, values[k]);
    }
}

TEST_F(MonitoringWindow, StepsRecomputeThePointsOnTheChart)
{
    const auto w = create();
    putSamples(*w);
    // The 99 shows whether point 0 was written. It survives the multiplier's pass, which turns 20
    // into 40 at point 2, and is replaced by the offset's pass: 0 * 2 + 5 = 5, and 10 * 2 + 5 = 25
    // at point 1.
    w->ArySeries[0]->replace(0, 0, 99); // a value of 0 the multiplier leaves alone
    w->AryUpDown[0]->setValue(200);     // a click: x2.00
    EXPECT_EQ(w->AryTCMax[0]->text(), QStringLiteral("2.00"));
    EXPECT_DOUBLE_EQ(w->ArySeries[0]->at(0).y(), 99);
    EXPECT_DOUBLE_EQ(w->ArySeries[0]->at(2).y(), 40);

    w->AryOUpDown[0]->setValue(5); // the offset recomputes every point
    EXPECT_EQ(w->AryPlus[0]->text(), QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(w->ArySeries[0]->at(0).y(), 5);
    EXPECT_DOUBLE_EQ(w->ArySeries[0]->at(1).y(), 25);
}

// Every change of CH1's unit recomputes its points once, whether the unit
// box's state changed with it or not: each point that moves is replaced
// once (the restored settings set the item, then the unit box).
TEST_F(MonitoringWindow, AUnitChangeRecomputesThePointsOnce)
{
    // A restore is expected to make two passes whether or not the unit box changes, since setting
    // the item and setting the box each recompute once. The single changes make one. Key_Home
    // picks item 0, which has no choice of unit.
    const struct {
        const char *name;
        bool unitBoxChecked;
        std::function<void(TMonitoring &)> change;
        int passes;
    } cases[] = {
        {"the unit box toggled", false, [](TMonitoring &w) { qvl::test::toggleAccessibly(w.AryDisp[0]); }, 1},
        {"a unitless item picked, unit box checked", true,
         [](TMonitoring &w) { QTest::keyClick(w.AryMonName[0], Qt::Key_Home); }, 1},
        {"a unitless item picked, unit box unchecked", false,
         [](TMonitoring &w) { QTest::keyClick(w.AryMonName[0], Qt::Key_Home); }, 1},
        {"settings restored with the unit box changed", false,
         [](TMonitoring &w) {
             MonitorSettings s = w.CurrentSettings();
             // The box was left unchecked in this case, so storing it as checked makes the restore
             // change its state.
             s.Unit[0] = true;
             const inverter &inv = Model.CurrentInverter;
             IniFile ini(App.ProgramIniPath);
             ASSERT_TRUE(WriteMonitorSettings(ini, s, inv.TypeForm, inv.CapaForm, inv.CpuVer, true));
             w.LoadMonitorSettings();
             EXPECT_TRUE(w.AryDisp[0]->isChecked());
         },
         2},
        {"settings restored with the unit box as it is", true,
         [](TMonitoring &w) {
             const inverter &inv = Model.CurrentInverter;
             IniFile ini(App.ProgramIniPath);
             ASSERT_TRUE(WriteMonitorSettings(ini, w.CurrentSettings(), inv.TypeForm, inv.CapaForm, inv.CpuVer, true));
             w.LoadMonitorSettings();
         },
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = create();
        w->show();
        w->AryMonName[0]->setCurrentIndex(1); // an item with a unit
        w->AryMonNameChange(0);
        ASSERT_TRUE(w->AryDisp[0]->isEnabled());
        // The box is set before any samples exist, so this change moves no points.
        w->AryDisp[0]->setChecked(c.unitBoxChecked);
        putSamples(*w); // 0, 10, 20: the two that are not 0 move
        // The spy starts after the setup and sees the points replaced by the change alone. Two of
        // the three samples are not 0, so one pass counts 2 and a restore 4; a further, needless
        // pass would show as two more.
        QSignalSpy replaced(w->ArySeries[0], &QLineSeries::pointReplaced);
        c.change(*w);
        EXPECT_EQ(replaced.count(), 2 * c.passes);
    }
}

// Samples of CH1 that were not read, marked as a run marks them or left
// empty, stay at the point before them (0 for the first) when the multiplier
// or the offset is stepped: they never drop to 0 or to the offset line.
TEST_F(MonitoringWindow, StepsKeepASampleNotReadAtThePointBeforeIt)
{
    for (const QString &mark : {QStringLiteral("Err."), QString()}) {
        SCOPED_TRACE(mark.isEmpty() ? "empty cell" : "error text");
        const auto w = create();
        // Unread samples stand at the start, in the middle and at the end, because the first has
        // no point before it and the others do. The drawn values repeat the last value read: 0,
        // then 10 and 10, then 20 and 20.
        const QString cells[] = {mark, QStringLiteral("10"), mark, QStringLiteral("20"), mark};
        const double drawn[] = {0, 10, 10, 20, 20};
        w->ArySeriesBaseGrid->setRowCount(6);
        for (int k = 0; k < 5; ++k) {
            w->ArySeriesBaseGrid->setItem(k + 1, 1, new QTableWidgetItem(cells[k]));
            w->ArySeries[0]->append(k, drawn[k]);
        }
        const auto ys = [&w] {
            QList<double> out;
            for (const QPointF &p : w->ArySeries[0]->points())
                out.append(p.y());
            return out;
        };
        w->AryUpDown[0]->setValue(200);
        // Each value is recomputed from its cell and an unread one takes the result before it, so
        // 10 and 20 give 20 and 40 twice over. With the offset the first point stays at 0 and does
        // not go to 5: there was no reading to shift.
        EXPECT_EQ(ys(), (QList<double>{0, 20, 20, 40, 40}));
        w->AryOUpDown[0]->setValue(5);
        EXPECT_EQ(ys(), (QList<double>{0, 25, 25, 45, 45}));
        // Back to x1.00 with the offset still 5: 10 + 5 = 15 and 20 + 5 = 25. The points come from
        // the cells again and not from the values drawn before, so repeated steps do not add up.
        w->AryUpDown[0]->setValue(100);
        EXPECT_EQ(ys(), (QList<double>{0, 15, 15, 25, 25}));
    }
}

TEST_F(MonitoringWindow, ColourChoiceAndKeysDuringARun)
{
    const auto w = create();
    // The hook takes the place of the colour dialog: it writes the choice and returns true.
    // Returning false stands for a cancelled dialog, after which the colour must stay as it was.
    w->ChooseColor = [](int, int *chosen) {
        *chosen = 0x00FF00;
        return true;
    };
    w->AryMonCHSetDblClick(3);
    // Green has the same number in either order of red and blue, so this pair of checks does not
    // tell which order the swatch uses.
    EXPECT_EQ(w->SwatchColor(3), 0x00FF00);
    EXPECT_EQ(w->ArySeries[3]->color(), QColor(0, 255, 0));
    w->ChooseColor = [](int, int *) { return false; };
    w->AryMonCHSetDblClick(3);
    EXPECT_EQ(w->SwatchColor(3), 0x00FF00);

    for (int key : {int(Qt::Key_Alt), int(Qt::Key_F10), int(Qt::Key_F2), int(Qt::Key_F3), int(Qt::Key_A)})
        EXPECT_FALSE(w->FormKeyDown(key)) << key;
    Monitor.MonitorRunning = true;
    // During a run FormKeyDown returns true for these four keys, and for none of them otherwise.
    // Key_A is the counterexample: it gets false in both states, so the run does not take every
    // key.
    for (int key : {int(Qt::Key_Alt), int(Qt::Key_F10), int(Qt::Key_F2), int(Qt::Key_F3)})
        EXPECT_TRUE(w->FormKeyDown(key)) << key;
    EXPECT_FALSE(w->FormKeyDown(Qt::Key_A));
    Monitor.MonitorRunning = false;
}

TEST_F(MonitoringWindow, ValueRangeChecks)
{
    App.DecimalComma = false;
    auto w = create();
    boxes().clear();
    // The cases run in order on one window and build on each other: the 12.35 that "abc" falls
    // back to was accepted one case earlier. The text is rounded to two decimals but the axis
    // keeps 12.345. An upper end of 12.35 is still refused, because the comparison is with the
    // lower end as shown. Moving or removing a case changes what the later ones expect.
    const struct {
        const char *name;
        bool lower;
        const char *typed;
        const char *text;     // the edit afterwards
        int message;          // -1: accepted
        double axis;          // the axis end afterwards
    } cases[] = {
        // Beyond the widest range: the range's own end, shown and in effect.
        {"lower end below its up-down", true, "-600", "-500.00", 41, -500},
        {"lower end equal to the upper: the last accepted text", true, "100", "-500.00", 41, -500},
        // At or beyond the other end no range is left: the last accepted text.
        {"lower end above the upper", true, "150", "-500.00", 41, -500},
        {"lower end accepted", true, "12.345", "12.35", -1, 12.345},
        {"lower end not a number", true, "abc", "12.35", 67, 12.345},
        {"upper end below the lower", false, "10", "100.00", 41, 100},
        {"upper end above its up-down", false, "700", "500.00", 41, 500},
        {"upper end equal to the lower", false, "12.35", "500.00", 41, 500},
        {"upper end accepted", false, "250.5", "250.50", -1, 250.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes().clear();
        QLineEdit *edit = c.lower ? w->XValMin : w->XValMax;
        edit->setText(QString::fromLatin1(c.typed));
        c.lower ? w->XValMinExit() : w->XValMaxExit();
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
        if (c.message < 0) {
            EXPECT_TRUE(boxes().shown.isEmpty());
            EXPECT_FALSE(w->InvalidInput);
        } else {
            EXPECT_EQ(boxes().texts(), QStringList{Msg(c.message)});
            EXPECT_TRUE(w->InvalidInput);
        }
        // The tolerance is tight enough to tell 12.345 from the rounded 12.35 in the field.
        EXPECT_NEAR(c.lower ? w->LeftAxis->min() : w->LeftAxis->max(), c.axis, 1e-4);
    }
    // The two up-downs keep each other's end.
    EXPECT_EQ(w->UpDownXValMax->minimum(), 12350);
    EXPECT_EQ(w->UpDownXValMin->maximum(), 250500);
}

TEST_F(MonitoringWindow, TimeBaseAndScopeChecks)
{
    App.DecimalComma = false;
    auto w = create();
    // A pointer to member names the edit under test, and comparing it further down also picks the
    // exit handler that belongs to it. A third field would need its own branch there.
    const struct {
        const char *name;
        QLineEdit *TMonitoring::*field;
        const char *typed;
        const char *text;
        int message;
    } cases[] = {
        {"time base below the up-down", &TMonitoring::TimeVal, "0.1", "0.3", 41},
        {"time base above the up-down", &TMonitoring::TimeVal, "31", "30.0", 41},
        {"time base not a number: the text stays", &TMonitoring::TimeVal, "1x", "1x", 67},
        {"time base accepted", &TMonitoring::TimeVal, "2.25", "2.3", -1},
        {"scope below 5", &TMonitoring::ZoomVal, "4", "5", 41},
        {"scope above 100", &TMonitoring::ZoomVal, "150", "100", 41},
        {"scope accepted as typed", &TMonitoring::ZoomVal, "50.5", "50.5", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes().clear();
        QLineEdit *edit = (*w).*c.field;
        edit->setText(QString::fromLatin1(c.typed));
        c.field == &TMonitoring::TimeVal ? w->TimeValExit() : w->ZoomValExit();
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(boxes().texts(), c.message < 0 ? QStringList() : QStringList{Msg(c.message)});
    }
    // Left from the last case: the up-down holds whole percentages, so the accepted 50.5 stays in
    // the field while the up-down stands at 50.
    EXPECT_EQ(w->UpDownZoom->value(), 50);

    // With the decimal comma both marks are taken.
    App.DecimalComma = true;
    // Either mark is read as twelve and a half seconds, 12500 ms, and the field is rewritten with
    // the mark in use, so "12.5" comes back as "12,5".
    for (const char *typed : {"12,5", "12.5"}) {
        boxes().clear();
        w->TimeVal->setText(QString::fromLatin1(typed));
        w->TimeValExit();
        EXPECT_EQ(w->TimeVal->text(), QStringLiteral("12,5")) << typed;
        EXPECT_EQ(w->UpDownSPD->value(), 12500);
        EXPECT_TRUE(boxes().shown.isEmpty());
    }
    App.DecimalComma = false;
}

TEST_F(MonitoringWindow, ZoomClicksOnTheChart)
{
    auto w = create();
    w->show();
    // The extent is set by hand because no run has recorded anything; the zoom percentage is taken
    // of these 100 points.
    w->VisibleEnd = 100;
    w->BottomAxis->setRange(0, 100);
    w->CheckBoxZoom->setChecked(true);
    w->CheckBoxZoomClick();
    const QPointF centre(w->Chart->plotArea().center().x(), 100);
    auto press = [&](Qt::MouseButton button) {
        QMouseEvent e(QEvent::MouseButtonPress, centre, w->Chart2->viewport()->mapToGlobal(centre), button, button,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w->Chart2->viewport(), &e);
    };
    press(Qt::LeftButton);
    EXPECT_EQ(w->UpDownZoom->value(), 95);
    EXPECT_EQ(w->ZoomVal->text(), QStringLiteral("95"));
    // 95 percent of 100 points around the middle at 50 would run from 2.5 to 97.5; the view ends
    // on the whole points 2 and 98. The right button takes the step back to the full 100.
    EXPECT_EQ(w->BottomAxis->min(), 2);
    EXPECT_EQ(w->BottomAxis->max(), 98);
    press(Qt::RightButton);
    EXPECT_EQ(w->UpDownZoom->value(), 100);
    EXPECT_EQ(w->BottomAxis->min(), 0);
    EXPECT_EQ(w->BottomAxis->max(), 100);

    // During a run, or with the switch disabled, clicks do nothing.
    Monitor.MonitorRunning = true;
    press(Qt::LeftButton);
    Monitor.MonitorRunning = false;
    // The switch stays checked when it is disabled, so this shows that a click needs it enabled as
    // well as checked.
    w->CheckBoxZoom->setEnabled(false);
    press(Qt::LeftButton);
    EXPECT_EQ(w->UpDownZoom->value(), 100);
    EXPECT_EQ(w->BottomAxis->max(), 100);
}

} // namespace

namespace {

// Presses the chart's viewport at `at` (chart coordinates).
void mouse(TMonitoring &w, QEvent::Type type, QPointF at, Qt::MouseButton button)
{
    // Qt reports in buttons() what is held after the event, so a release must no longer list the
    // released button. A press and a move carry it, and a drag is recognised by that.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w.Chart2->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Chart2->viewport(), &e);
}

TEST_F(MonitoringWindow, ReadoutsOfOnePointAndOfEveryChannel)
{
    QStringList shown;
    const auto w = readoutWindow(shown, 2);
    w->ArySeriesBaseGrid->setRowCount(4);
    for (int k = 0; k < 3; ++k) {
        w->ArySeriesBaseGrid->setItem(k + 1, 1, new QTableWidgetItem(QString::number(10 * k)));
        w->ArySeriesBaseGrid->setItem(k + 1, 2, new QTableWidgetItem(QString::number(7 + k)));
        w->ArySeries[0]->append(k * 50, 10 * k);
        w->ArySeries[1]->append(k * 50, 7 + k);
    }
    // The samples are drawn 50 apart, so the third lies at x = 100 and reads as 0.4 s: at this
    // time base 250 on the axis go with 1.0 s.
    w->SetRecordingTimeBase(QStringLiteral("1.0"), false);
    // CH2 gets a multiplier and an offset unlike the defaults, so a readout that took those of
    // another channel would show. They appear as plain numbers, 2.5 and not 2.50.
    w->MonMulti[1] = 2.5f;
    w->MonOffset[1] = -3;

    w->Chart2ClickSeries(1, 2);
    ASSERT_EQ(shown.size(), 1);
    const QString item = w->AryMonName[1]->currentText();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("CH2 : ") + item + QStringLiteral("\n\n")));
    EXPECT_TRUE(shown[0].contains(QStringLiteral("\n") + w->Label_Multi->text() + QStringLiteral(" : 2.5\n") +
                                  w->Label_Offset->text() + QStringLiteral(" : -3\n\n")));
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" : 0.4 (s) "))) << qPrintable(shown[0]);
    // The click also leaves the clicked channel's multiplier in entry 10, behind those of the ten
    // channels, and its offset in ClickedOffset.
    EXPECT_EQ(w->MonMulti[10], 2.5f);
    EXPECT_EQ(w->ClickedOffset, -3);

    // Below the plot, between points 0 and 50 and nearer the first: that
    // one, every checked channel.
    shown.clear();
    const QRectF plot = w->Chart->plotArea();
    // x = 20 lies short of 25, the middle between the first two points, so the first is the nearer
    // one and the time reads 0.0.
    const double nearFirst = w->Chart->mapToPosition(QPointF(20, 0), w->ArySeries[0]).x();
    mouse(*w, QEvent::MouseButtonPress, QPointF(nearFirst, plot.bottom() + 10), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(w->Label_Buff + QStringLiteral(" : 0.0 (s) \nCH1 : "))) << qPrintable(shown[0]);
    // Two line breaks make three lines: the time and one line for each of the two checked
    // channels. An unchecked channel would add another.
    EXPECT_EQ(shown[0].count(u'\n'), 2) << qPrintable(shown[0]);

    // Inside the plot away from a point, in zoom mode, or during a run: no
    // readout.
    shown.clear();
    mouse(*w, QEvent::MouseButtonPress, QPointF(nearFirst, plot.top() + 2), Qt::LeftButton);
    Monitor.MonitorRunning = true;
    mouse(*w, QEvent::MouseButtonPress, QPointF(nearFirst, plot.bottom() + 10), Qt::LeftButton);
    Monitor.MonitorRunning = false;
    w->CheckBoxZoom->setChecked(true);
    w->Chart2ClickSeries(0, 1);
    EXPECT_TRUE(shown.isEmpty());
}

// A sample not read reads as not read at a click, whether its cell holds the
// error text or nothing: never as a value of 0.
TEST_F(MonitoringWindow, ReadoutOfASampleNotRead)
{
    QStringList shown;
    const auto w = readoutWindow(shown, 3);
    w->ArySeriesBaseGrid->setRowCount(3);
    // One first sample for each channel: an empty cell for CH1, the error text for CH2 and a
    // proper value for CH3, which shows that its neighbours do not spoil it.
    const QString first[] = {QString(), QStringLiteral("Err."), QStringLiteral("4")};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 2; ++k) {
            w->ArySeriesBaseGrid->setItem(k + 1, c + 1, new QTableWidgetItem(k == 0 ? first[c] : QStringLiteral("5")));
            // The points are all drawn at 5, a value that none of the first cells holds. A readout
            // of Err. or 4 can therefore come from the table alone and not from the height of the
            // point.
            w->ArySeries[c]->append(k * 50, 5);
        }
    w->SetRecordingTimeBase(QStringLiteral("1.0"), false);

    for (int c = 0; c < 2; ++c) {
        shown.clear();
        w->Chart2ClickSeries(c, 0);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(w->Label_Monitor->text() + QStringLiteral(" : Err.\n"))) << qPrintable(shown[0]);
    }

    shown.clear();
    const QRectF plot = w->Chart->plotArea();
    const double nearFirst = w->Chart->mapToPosition(QPointF(10, 0), w->ArySeries[0]).x();
    mouse(*w, QEvent::MouseButtonPress, QPointF(nearFirst, plot.bottom() + 10), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1);
    const QStringList lines = shown[0].split(u'\n');
    // The time and the three channels. The unread ones must end at the error text, while CH3's
    // line is compared by its start because more may follow the value.
    ASSERT_EQ(lines.size(), 4) << qPrintable(shown[0]);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(lines[c + 1], QStringLiteral("CH%1 : %2 Err.").arg(c + 1).arg(w->AryMonName[c]->currentText()));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("CH3 : ") + w->AryMonName[2]->currentText() + QStringLiteral(" 4")))
        << qPrintable(lines[3]);
}

// Quick clicks arrive as a press and, for the second of two, a double
// click: each counts, for the zoom as for the pan.
TEST_F(MonitoringWindow, QuickClicksCountEachForZoomAndPan)
{
    auto w = create();
    w->show();
    w->VisibleEnd = 100;
    w->BottomAxis->setRange(0, 100);
    QTest::mouseClick(w->CheckBoxZoom, Qt::LeftButton);
    ASSERT_TRUE(w->CheckBoxZoom->isChecked());
    const QPointF centre(w->Chart->plotArea().center().x(), 100);
    // Qt sends a double click in place of the second press. Ten steps of 5 take the zoom from 100
    // to 50; if the double clicks were dropped, it would stop at 75.
    for (int pair = 0; pair < 5; ++pair) {
        mouse(*w, QEvent::MouseButtonPress, centre, Qt::LeftButton);
        mouse(*w, QEvent::MouseButtonRelease, centre, Qt::LeftButton);
        mouse(*w, QEvent::MouseButtonDblClick, centre, Qt::LeftButton);
        mouse(*w, QEvent::MouseButtonRelease, centre, Qt::LeftButton);
    }
    EXPECT_EQ(w->UpDownZoom->value(), 50) << "ten clicks, five of them the second of a double click";
    EXPECT_EQ(w->ZoomVal->text(), QStringLiteral("50"));
    EXPECT_EQ(w->BottomAxis->max() - w->BottomAxis->min(), 50);

    // The pan: a right button pressed the second time quickly drags too.
    QTest::mouseClick(w->CheckBoxZoom, Qt::LeftButton);
    ASSERT_FALSE(w->CheckBoxZoom->isChecked());
    // The zoom is off now, and the right button pans. The view is 50 wide, so a drag to the right
    // by a fifth of the plot moves it 10 points back, from 50 to 40.
    w->BottomAxis->setRange(50, 100);
    const QRectF plot = w->Chart->plotArea();
    const QPointF from = plot.center();
    mouse(*w, QEvent::MouseButtonPress, from, Qt::RightButton);
    mouse(*w, QEvent::MouseButtonRelease, from, Qt::RightButton);
    mouse(*w, QEvent::MouseButtonDblClick, from, Qt::RightButton);
    mouse(*w, QEvent::MouseMove, from + QPointF(plot.width() / 5, 0), Qt::RightButton);
    mouse(*w, QEvent::MouseButtonRelease, from, Qt::RightButton);
    EXPECT_NEAR(w->BottomAxis->min(), 40, 0.01);
}

TEST_F(MonitoringWindow, PanningStaysWithinTheRecording)
{
    auto w = create();
    w->show();
    // The view is 100 points wide inside a recording of 200, which leaves room to move both ways.
    // A fifth of the plot is 20 points, so the start goes from 50 to 30.
    w->VisibleEnd = 200;
    w->BottomAxis->setRange(50, 150);
    const QRectF plot = w->Chart->plotArea();
    const QPointF from(plot.center().x(), plot.center().y());
    // Dragging right by a fifth of the plot shows earlier points.
    mouse(*w, QEvent::MouseButtonPress, from, Qt::RightButton);
    mouse(*w, QEvent::MouseMove, from + QPointF(plot.width() / 5, 0), Qt::RightButton);
    EXPECT_NEAR(w->BottomAxis->min(), 30, 0.01);
    // Further than point 0 is refused: the view stays where it was.
    mouse(*w, QEvent::MouseMove, from + QPointF(plot.width(), 0), Qt::RightButton);
    // A drag by the whole width would put the start at 50 - 100 = -50. The move is dropped as a
    // whole and not cut to 0, so 30 stays.
    EXPECT_NEAR(w->BottomAxis->min(), 30, 0.01);
    mouse(*w, QEvent::MouseButtonRelease, from, Qt::RightButton);
    // The other end works alike: a view ending exactly at the last point, 200, is allowed, and one
    // reaching 210 is not.
    EXPECT_FALSE(w->Chart2AllowScroll(110, 210));
    EXPECT_TRUE(w->Chart2AllowScroll(100, 200));
}

TEST_F(MonitoringWindow, SteppingTheUpDownsShowsAtOnceAndChecksOnRelease)
{
    App.DecimalComma = false;
    auto w = create();
    w->show();
    boxes().clear();
    w->UpDownSPD->setValue(2500); // the arrow held: the field and the labels follow
    EXPECT_EQ(w->TimeVal->text(), QStringLiteral("2.5"));
    ASSERT_FALSE(w->m_timeLabels.isEmpty());
    EXPECT_EQ(w->m_timeLabels[0].text, QStringLiteral("2.5"));
    // One release event serves all three up-downs. sendEvent delivers it at once and does not take
    // ownership, so it can live on the stack and be sent again.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), w->UpDownSPD->mapToGlobal(QPointF(5, 5)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->UpDownSPD, &up);
    EXPECT_TRUE(boxes().shown.isEmpty());

    // A range up-down changes only the field until it is let go.
    const double before = w->LeftAxis->max();
    // 150000 thousandths show as 150.00 at once, but the axis waits for the release. The time base
    // differs: its labels have already followed the step above.
    w->UpDownXValMax->setValue(150000);
    EXPECT_EQ(w->XValMax->text(), QStringLiteral("150.00"));
    EXPECT_EQ(w->LeftAxis->max(), before);
    QCoreApplication::sendEvent(w->UpDownXValMax, &up);
    EXPECT_EQ(w->LeftAxis->max(), 150);
    EXPECT_EQ(w->LastXValMax, QStringLiteral("150.00"));

    // The scope up-down applies the percentage on release.
    w->VisibleEnd = 100;
    w->UpDownZoom->setValue(50);
    EXPECT_EQ(w->ZoomVal->text(), QStringLiteral("50"));
    QCoreApplication::sendEvent(w->UpDownZoom, &up);
    EXPECT_EQ(w->BottomAxis->max() - w->BottomAxis->min(), 50);
}

// A time typed out of range is corrected to the nearest end with "Data is
// out of range."; the axis is labelled at once for the corrected time, as
// for one typed in range, not only at the next Start.
TEST_F(MonitoringWindow, TheAxisFollowsACorrectedTimeField)
{
    App.DecimalComma = false;
    auto w = create();
    w->show();
    // The field is checked through real key strokes and its focus, so the window has to be the
    // active one.
    QApplication::setActiveWindow(w.get());
    // Gives the limits in the form the field shows them, seconds with one decimal. They are read
    // from the up-down, because the minimum depends on the read time and the number of channels.
    const auto seconds = [](int ms) { return QString::number(ms / 1000.0, 'f', 1); };
    const int most = w->UpDownSPD->maximum(), least = w->UpDownSPD->minimum();
    const struct {
        QString typed, field;
        bool refused;
    } cases[] = {{"99", seconds(most), true}, {"0.01", seconds(least), true}, {"2.5", "2.5", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        boxes().clear();
        w->TimeVal->setFocus();
        w->TimeVal->selectAll();
        QTest::keyClicks(w->TimeVal, c.typed);
        QTest::keyClick(w->TimeVal, Qt::Key_Return);
        EXPECT_EQ(w->TimeVal->text(), c.field);
        EXPECT_EQ(boxes().texts(), c.refused ? QStringList{Msg(41)} : QStringList());
        ASSERT_FALSE(w->m_timeLabels.isEmpty());
        // The first division's time, as the field now gives it.
        EXPECT_EQ(w->m_timeLabels[0].text, QString::number(static_cast<double>(c.field.toFloat()), 'g', 5));
    }
}

TEST_F(MonitoringWindow, TimeLabelsAreDrawnWholeUnderThePlot)
{
    App.DecimalComma = false;
    auto w = create();
    w->show();
    // setText alone runs no check and rebuilds nothing, so the labels are built by the call below,
    // from this time and the number of points set here.
    w->TimeVal->setText(QStringLiteral("17.5"));
    w->PointsPerChannel = 100;
    w->BuildTimeAxisLabels();
    QStringList drawn;
    for (const QGraphicsSimpleTextItem *item : w->m_timeLabelItems) {
        // Labels left out for lack of room remain in the list as hidden items, so only the visible
        // ones are collected.
        if (!item->isVisible())
            continue;
        drawn.append(item->text());
        EXPECT_GE(item->pos().y(), w->Chart->plotArea().bottom());
    }
    // Texts too wide for a division leave out every other one, evenly,
    // instead of being cut.
    ASSERT_FALSE(drawn.isEmpty());
    // The divisions stand at 17.5, 35 and 52.5. When every other one is left out, the first and
    // the third remain and 35 goes, which keeps the distances even.
    EXPECT_EQ(drawn.first(), QStringLiteral("17.5"));
    EXPECT_TRUE(drawn.contains(QStringLiteral("52.5"))) << qPrintable(drawn.join(u' '));
    EXPECT_FALSE(drawn.contains(QStringLiteral("35"))) << qPrintable(drawn.join(u' '));
    // 0x2026 is the ellipsis character, which would be the sign of a text that was shortened to
    // fit.
    for (const QString &t : drawn)
        EXPECT_FALSE(t.contains(QChar(0x2026))) << qPrintable(t);
}

} // namespace
