// The "Environment Options" window over the settings store: its close check,
// its enabling rules, its language texts and layout, OK and Cancel, and its
// place on the main window's menu and tool bar.

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "app/MemberLogin.h"
#include "app/ParametersView.h"
#include "app/QVL_EnvOpDialog.h"
#include "app/QVL_Main.h"
#include "model/Datas.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/AssistiveToggle.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

class OptionsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(App.ProgramIniPath);
        setLanguage("English");
        NewParameters()->FormCreate();
    }
    IniFile ini() const { return IniFile(App.ProgramIniPath); }
    test::ProgramFolder folder;
};

TEST_F(OptionsDialog, TwoBadFieldsGiveTwoBoxesAndTheDialogStaysOpenUntilTheyAreRight)
{
    TQVLOptionDialog dlg;
    dlg.show();
    dlg.Edit1->setText("abc");
    dlg.Edit7->setText("5000");
    dlg.OkBtn->click();

    ASSERT_EQ(folder.boxes.texts(), QStringList({Msg(67), Msg(41)}));
    for (const auto &shown : folder.boxes.shown) {
        EXPECT_EQ(shown.request.icon, MsgIcon::Error);
        EXPECT_EQ(shown.request.placement.kind(), Placement::Kind::Screen640);
        EXPECT_EQ(shown.request.caption, Msg(0));
    }
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.Edit7->text(), "1000");
    EXPECT_EQ(dlg.UndoMaxSet->Position(), 10);      // the previous position stays
    EXPECT_FALSE(ini().valueExists("Options", "UndoMax"));

    folder.boxes.clear();
    dlg.Edit1->setText("25.7");
    dlg.OkBtn->click();
    EXPECT_TRUE(folder.boxes.shown.isEmpty());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(ini().readInteger("Options", "UndoMax", -1), 25);
    EXPECT_EQ(ini().readInteger("Options", "PanelTime1", -1), 1000);
    EXPECT_EQ(QVLOption.LastUndoMax, 25);
}

TEST_F(OptionsDialog, LeavingAFieldChecksItOnceButLeavingTheWindowOrCancellingDoesNot)
{
    TQVLOptionDialog dlg;
    dlg.show();
    auto leave = [&](Qt::FocusReason reason) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(dlg.Edit1, &out);
    };
    // The box takes the focus from the field while it is up: no second box.
    folder.boxes.responder = [&](const MessageRequest &) {
        leave(Qt::OtherFocusReason);
        return int(IdOk);
    };
    dlg.Edit1->setText("abc");
    leave(Qt::TabFocusReason);
    EXPECT_EQ(folder.boxes.texts(), QStringList({Msg(67)}));
    EXPECT_TRUE(dlg.FieldInvalid);
    leave(Qt::ActiveWindowFocusReason);            // another window took the focus
    dlg.CancelBtn->click();
    EXPECT_EQ(folder.boxes.shown.size(), 1);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(QVLOption.UndoMaxSet.Position, 10);
}

// Enter in a field checks it, once, and does nothing else: no button of the
// dialog answers it as well (none restores the factory settings over what
// the user set, none closes the dialog).
TEST_F(OptionsDialog, EnterInAFieldChecksItAndNothingElse)
{
    TQVLOptionDialog dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    for (QPushButton *b : dlg.findChildren<QPushButton *>())
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
    const bool factory = dlg.ParaResult->isChecked();
    dlg.ParaResult->click();
    ASSERT_NE(dlg.ParaResult->isChecked(), factory);
    const struct {
        const char *typed;
        QStringList boxes;
    } cases[] = {
        {"abc", {Msg(67)}},
        {"25", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        folder.boxes.clear();
        dlg.Edit1->setFocus();
        dlg.Edit1->selectAll();
        QTest::keyClicks(dlg.Edit1, c.typed);
        QTest::keyClick(dlg.Edit1, Qt::Key_Return);
        EXPECT_EQ(folder.boxes.texts(), c.boxes);
        EXPECT_NE(dlg.ParaResult->isChecked(), factory);
        EXPECT_TRUE(dlg.isVisible());
    }
    EXPECT_EQ(dlg.UndoMaxSet->Position(), 25);
}

TEST_F(OptionsDialog, FieldsLeftOnTheirOwnAndTheRecordingPointsAtClose)
{
    TQVLOptionDialog dlg;
    dlg.show();
    dlg.Edit9->setText("0.29");
    EXPECT_TRUE(dlg.Edit9Exit());
    EXPECT_EQ(dlg.ValMulti->Position(), 29);
    EXPECT_EQ(dlg.Edit9->text(), "0.29");
    dlg.Edit9->setText("250");
    EXPECT_FALSE(dlg.Edit9Exit());
    EXPECT_EQ(dlg.Edit9->text(), "200.00");
    EXPECT_TRUE(dlg.FieldInvalid);

    // Typed but never left: OK checks it as a leaving would, and keeps the
    // dialog open on a number out of range.
    folder.boxes.clear();
    dlg.Edit4->setText("20000");
    dlg.OkBtn->click();
    EXPECT_EQ(folder.boxes.texts(), QStringList{Msg(41)});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.Edit4->text(), "10000");
    EXPECT_FALSE(ini().valueExists("Options", "MonMode2Point"));
    dlg.OkBtn->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(ini().readInteger("Options", "MonMode2Point", -1), 10000);
    EXPECT_EQ(ini().readInteger("Options", "MonMode2Multi", -1), 20000);
}

// What a user types into any field and confirms with a click on OK (the
// focus stays in the field) is taken as if the field had been left.
TEST_F(OptionsDialog, EveryTypedValueIsTakenOnOk)
{
    struct Case {
        const char *field;
        const char *typed;
        const char *key;
        int value;
    } cases[] = {
        {"Edit1", "25", "UndoMax", 25},        {"Edit7", "500", "PanelTime1", 500},
        {"Edit2", "40", "MonVal", 40},         {"Edit9", "2.5", "MonMode2Multi", 250},
        {"Edit4", "5000", "MonMode2Point", 5000}, {"Edit5", "600", "MonMode3T", 600},
        {"Edit6", "60", "MonMode3Smp", 60},    {"ComSpMarg", "55", "MMG2", 55},
        {"ComChkTimes", "7", "MMCT", 7},
    };
    Access.MasterMode = true; // the Master's tab and its numbers
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        QFile::remove(App.ProgramIniPath);
        TQVLOptionDialog dlg;
        dlg.show();
        for (QCheckBox *fieldSwitch : {dlg.FreeUnitMon, dlg.CntMon})
            if (!fieldSwitch->isChecked())
                fieldSwitch->click();
        auto *field = dlg.findChild<QWidget *>(c.field);
        ASSERT_NE(field, nullptr);
        QWidget *page = field->parentWidget();
        while (page && dlg.PageControl1->indexOf(page) < 0)
            page = page->parentWidget();
        dlg.PageControl1->setCurrentWidget(page);
        field->setFocus();
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->selectAll();
        else if (auto *spin = qobject_cast<QSpinBox *>(field))
            spin->selectAll();
        QTest::keyClicks(field, c.typed);
        QTest::mouseClick(dlg.OkBtn, Qt::LeftButton);
        EXPECT_TRUE(folder.boxes.shown.isEmpty());
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(ini().readInteger("Options", c.key, -1), c.value);
    }
}

TEST_F(OptionsDialog, CancelLeavesTheStoreAndTheFileAsTheyWere)
{
    int shipmentClicks = 0;
    QVLOption.ParaShipment.OnClick = [&] { ++shipmentClicks; };
    TQVLOptionDialog dlg;
    dlg.show();
    dlg.ParaShipment->click();
    dlg.Edit1->setText("50");
    dlg.CancelBtn->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(QVLOption.ParaShipment.Checked());
    EXPECT_EQ(QVLOption.UndoMaxSet.Position, 10);
    EXPECT_EQ(shipmentClicks, 0);
    EXPECT_FALSE(QFile::exists(App.ProgramIniPath));

    // Shown again, it shows the store, not what was cancelled.
    dlg.FormShow();
    dlg.show();
    EXPECT_FALSE(dlg.ParaShipment->isChecked());
    EXPECT_EQ(dlg.Edit1->text(), "10");
    dlg.ParaShipment->click();
    dlg.OkBtn->click();
    EXPECT_TRUE(QVLOption.ParaShipment.Checked());
    EXPECT_EQ(shipmentClicks, 1);                  // the table's column follows at once
    EXPECT_EQ(ini().readString("Options", "Shipment"), "1");
}

TEST_F(OptionsDialog, AtLeastOneComparisonOptionStaysOn)
{
    TQVLOptionDialog dlg;
    dlg.show();
    // Result on, message off (the defaults): taking the result off turns the message on.
    dlg.CompResult->click();
    EXPECT_TRUE(dlg.CompMsgDisp->isChecked());
    // Message on, result off: taking the message off turns the result on.
    dlg.CompMsgDisp->click();
    EXPECT_TRUE(dlg.CompResult->isChecked());
    EXPECT_FALSE(dlg.CompMsgDisp->isChecked());
}

TEST_F(OptionsDialog, TheResultFileOptionIsOfferedUnlessBothResultsAreShown)
{
    TQVLOptionDialog dlg;
    dlg.show();
    EXPECT_FALSE(dlg.ParaSkipSave->isEnabled());   // both results on by default
    dlg.ParaResult->click();
    EXPECT_TRUE(dlg.ParaSkipSave->isEnabled());
    dlg.ParaResult->click();
    EXPECT_FALSE(dlg.ParaSkipSave->isEnabled());
    // A type that asks for it offers it anyway.
    App.TypeInfoIniPath = folder.file("Info.ini");
    folder.write("Info.ini", "[Setup]\r\nOption1=1\r\n");
    dlg.ParaResultClick();
    EXPECT_TRUE(dlg.ParaSkipSave->isEnabled());
}

TEST_F(OptionsDialog, MonitoringOptionsFollowTheirSwitchesAndTheType)
{
    TQVLOptionDialog dlg;
    dlg.show();
    EXPECT_FALSE(dlg.Edit9->isEnabled());
    dlg.FreeUnitMon->click();
    EXPECT_TRUE(dlg.Edit9->isEnabled());
    EXPECT_FALSE(dlg.Edit5->isEnabled());
    dlg.CntMon->click();
    EXPECT_TRUE(dlg.Edit5->isEnabled());
    EXPECT_TRUE(dlg.Edit6->isEnabled());
    EXPECT_TRUE(dlg.Label_MonInv1->isHidden());
    dlg.MonInvDrive->click();
    EXPECT_FALSE(dlg.Label_MonInv1->isHidden());
    EXPECT_FALSE(dlg.Label_MonInv2->isHidden());

    // No FC90 or FC91 in the type: disabled, and their states kept and stored.
    Model.ComNoIndex.clear();
    dlg.UpdateMonitorAlarmOptions();
    EXPECT_FALSE(dlg.MonAlrmDisp->isEnabled());
    EXPECT_FALSE(dlg.MonTripDisp->isEnabled());
    EXPECT_FALSE(dlg.MonTripDataDisp->isEnabled());
    EXPECT_TRUE(dlg.MonTripDisp->isChecked());
    Model.ComNoIndex.insert("FC90", 1);
    Model.ComNoIndex.insert("FC91", 2);
    dlg.UpdateMonitorAlarmOptions();
    EXPECT_TRUE(dlg.MonAlrmDisp->isEnabled());
    EXPECT_TRUE(dlg.MonTripDataDisp->isEnabled());
    dlg.MonTripDisp->click();
    EXPECT_FALSE(dlg.MonTripDataDisp->isEnabled());
    dlg.OkBtn->click();
    EXPECT_EQ(ini().readString("Options", "MonMode6"), "0");
    EXPECT_EQ(ini().readString("Options", "MonMode7"), "1");
}

// The rules follow a box however it changes: a click, the keyboard, or an
// assistive tool's toggle, which sends no click. OK then stores what the
// rules made of it.
TEST_F(OptionsDialog, TheRulesFollowABoxHoweverItIsToggled)
{
    using D = TQVLOptionDialog;
    struct Case {
        const char *what;
        std::function<void(D &)> before; // the state the toggle starts from
        QCheckBox *D::*box;
        std::function<bool(D &)> ruleHolds;
    };
    const auto none = [](D &) {};
    const Case cases[] = {
        {"the comparison result off turns the message on", none, &D::CompResult,
         [](D &d) { return d.CompMsgDisp->isChecked(); }},
        {"the comparison message off turns the result on", [](D &d) { d.CompResult->click(); }, &D::CompMsgDisp,
         [](D &d) { return d.CompResult->isChecked(); }},
        {"the import result off offers the result file", none, &D::ParaResult,
         [](D &d) { return d.ParaSkipSave->isEnabled(); }},
        {"free units open the factor", none, &D::FreeUnitMon, [](D &d) { return d.Edit9->isEnabled(); }},
        {"continuous monitoring opens its time and samples", none, &D::CntMon,
         [](D &d) { return d.Edit5->isEnabled() && d.Edit6->isEnabled(); }},
        {"no trip display closes the trip data", none, &D::MonTripDisp,
         [](D &d) { return !d.MonTripDataDisp->isEnabled(); }},
        {"run and stop from the monitor show their hints", none, &D::MonInvDrive,
         [](D &d) { return !d.Label_MonInv1->isHidden() && !d.Label_MonInv2->isHidden(); }},
        {"the buffer table shows", none, &D::DispBuffer,
         [](D &d) { return d.bufferView() && d.bufferView()->isVisible(); }},
    };
    Model.ComNoIndex.insert("FC90", 1); // the trip display is offered
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        D dlg;
        dlg.show();
        c.before(dlg);
        QCheckBox *box = dlg.*c.box;
        const bool was = box->isChecked();
        ASSERT_FALSE(c.ruleHolds(dlg));
        test::toggleAccessibly(box);
        ASSERT_NE(box->isChecked(), was);
        EXPECT_TRUE(c.ruleHolds(dlg));
        // ...and back by the keyboard, then once more by the tool.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_EQ(box->isChecked(), was);
        test::toggleAccessibly(box);
        EXPECT_TRUE(c.ruleHolds(dlg));
        dlg.CancelBtn->click();
    }

    // The dialog's own showing of the stored values runs no rule box by box:
    // a buffer-table switch left on opens no table with the dialog.
    QVLOption.DispBuffer.setChecked(true);
    TQVLOptionDialog dlg;
    dlg.show();
    EXPECT_TRUE(dlg.DispBuffer->isChecked());
    EXPECT_EQ(dlg.bufferView(), nullptr);

    // OK stores what the rules made: never both comparison options off.
    test::toggleAccessibly(dlg.CompResult);
    dlg.OkBtn->click();
    EXPECT_FALSE(QVLOption.CompResult.Checked());
    EXPECT_TRUE(QVLOption.CompMsgDisp.Checked());
}

TEST_F(OptionsDialog, EveryTextComesFromItsKeyOfTheLanguageFile)
{
    IniFile lang(folder.file("lng/English.ini"));
    const auto values = lang.readSectionValues("Options");
    ASSERT_FALSE(values.isEmpty());
    for (const auto &[key, value] : values)
        ASSERT_TRUE(lang.writeString("Options", key, "@" + key));
    setLanguage("English");
    TQVLOptionDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "@Form");
    EXPECT_EQ(dlg.PageControl1->tabText(0), "@Tab1");
    EXPECT_EQ(dlg.PageControl1->tabText(3), "@Tab5");
    EXPECT_EQ(dlg.Label4->text(), "@Label1");
    EXPECT_EQ(dlg.Label14->text(), "@Label21");
    EXPECT_EQ(dlg.Label_SaveNot1->text(), "@Label45");
    EXPECT_EQ(dlg.Label_SaveNot2->text(), "@Label46");
    EXPECT_EQ(dlg.Label18->text(), "@Check44");
    EXPECT_EQ(dlg.Label45->text(), "@Label47");    // not the note's text
    EXPECT_EQ(dlg.Label46->text(), "URL");
    EXPECT_EQ(dlg.DefBtn->text(), "@Button");
    EXPECT_EQ(dlg.MonInvDrive->text(), "@CheckA");
    EXPECT_EQ(dlg.DispBuffer->text(), "Display the Buffer Table."); // the Master's tab keeps its texts
    // Every text of the dialog names its key: none is left at its English default.
    for (QAbstractButton *b : dlg.TabSheet1->findChildren<QCheckBox *>())
        EXPECT_TRUE(b->text().startsWith("@")) << b->objectName().toStdString();
}

TEST_F(OptionsDialog, OnlyTheLanguageNamedExactlyEnglishGetsTheTallerFirstTab)
{
    auto measure = [](const QString &language, bool *wrapped) {
        App.LanguageName = language;
        TQVLOptionDialog dlg;
        *wrapped = dlg.ReadError->text().contains('\n');
        return dlg.height();
    };
    bool englishWrapped = false, lowerWrapped = true;
    const int english = measure("English", &englishWrapped);
    const int lower = measure("english", &lowerWrapped);
    EXPECT_TRUE(englishWrapped);
    EXPECT_FALSE(lowerWrapped);
    EXPECT_EQ(english - lower, 17);
}

TEST_F(OptionsDialog, HiddenTabsLeaveEveryShownTabWithItsOwnCaption)
{
    TQVLOptionDialog dlg;
    EXPECT_FALSE(dlg.PageControl1->isTabVisible(3));
    EXPECT_FALSE(dlg.PageControl1->isTabVisible(4));
    Access.MasterMode = true;
    dlg.FormShow();
    EXPECT_TRUE(dlg.PageControl1->isTabVisible(4));
    dlg.show();
    const QStringList expected = {"Startup/Comm.", "File/Parameter", "Key Pad/Monitoring", "Member Login",
                                  "Master's"};
    for (int i = 0; i < dlg.PageControl1->count(); ++i)
        EXPECT_EQ(dlg.PageControl1->tabText(i), expected[i]);
    dlg.PageControl1->setCurrentIndex(4);
    EXPECT_EQ(dlg.PageControl1->currentWidget(), dlg.TabSheet5);
}

// However many tabs show (the member login's and the master's too), each
// caption shows whole: no tab lies beyond the tab bar's end.
TEST_F(OptionsDialog, EveryShownTabFitsTheDialogsWidth)
{
    const auto allFit = [](TQVLOptionDialog &d) {
        QTabBar *bar = d.PageControl1->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i) && bar->tabRect(i).right() >= bar->width())
                return false;
        return true;
    };
    Access.MasterMode = true;
    TQVLOptionDialog master;
    master.show();
    EXPECT_TRUE(allFit(master));

    MemberLoginRan = true;
    Access.MasterMode = false;
    TQVLOptionDialog both;
    both.show();
    Access.MasterMode = true; // the master code comes while the dialog exists
    both.hide();
    both.FormShow();
    both.show();
    EXPECT_TRUE(both.PageControl1->isTabVisible(3));
    EXPECT_TRUE(both.PageControl1->isTabVisible(4));
    EXPECT_TRUE(allFit(both));
}

TEST_F(OptionsDialog, ColoursAreChosenOnTheSwatchAndStoredAtOk)
{
    TQVLOptionDialog dlg;
    dlg.PickColor = [](const QColor &start) -> std::optional<QColor> {
        EXPECT_EQ(start, QColor(0xFF, 0xFF, 0xE0));  // 0xE0FFFF: red in the low byte
        return QColor(0x10, 0x20, 0x30);
    };
    dlg.show();
    dlg.PNCellC->OnDblClick();
    EXPECT_EQ(dlg.PNCellC->Color(), 0x302010);
    EXPECT_EQ(QVLOption.PNCellC, 0xE0FFFF);
    dlg.OkBtn->click();
    EXPECT_EQ(ini().readInteger("Options", "MNCC", -1), 0x302010);
}

TEST_F(OptionsDialog, OkPutsTheHelpFormatAndTheActivationsLinkCheckIntoEffect)
{
    TMain main;
    main.SetParaHelpFile();
    EXPECT_TRUE(App.ParaHelpFilePath.endsWith(".chm"));
    TQVLOptionDialog dlg(&main);
    dlg.show();
    dlg.WinHelpSlct->click();
    dlg.StartInv->click();
    dlg.OkBtn->click();
    EXPECT_TRUE(App.ParaHelpFilePath.endsWith(".hlp"));
    // The main window's activation checks the link when the last drive is not offered.
    EXPECT_TRUE(ReadOfferLastInverter(ini()));
    dlg.FormShow();
    dlg.show();
    dlg.StartInv->click();
    dlg.OkBtn->click();
    EXPECT_FALSE(ReadOfferLastInverter(ini()));
}

// "Display last selected Inverter" on a fresh install: the dialog shows what
// the start-up and the activation do, a plain OK changes nothing, and the
// factory settings give the same.
TEST_F(OptionsDialog, TheLastInverterOptionIsOffOnAFreshInstallEverywhere)
{
    folder.write("QARVELT.ini", "[Ports]\r\nCOM1=/nonexistent/tty\r\n");
    QVLOption.LoadOptions();
    EXPECT_FALSE(ReadOfferLastInverter(ini()));
    TQVLOptionDialog dlg;
    dlg.show();
    EXPECT_FALSE(dlg.StartInv->isChecked());
    dlg.OkBtn->click();
    EXPECT_EQ(ini().readString("Options", "CheckInv"), "0");
    EXPECT_FALSE(ReadOfferLastInverter(ini()));

    dlg.FormShow();
    dlg.show();
    dlg.StartInv->click();
    dlg.DefBtn->click();
    EXPECT_FALSE(dlg.StartInv->isChecked());
    EXPECT_TRUE(dlg.StartLang->isChecked());
    EXPECT_TRUE(dlg.TypCapChk->isChecked());
}

// An OK that cannot write the program ini says so, naming the file and the
// reason; the options hold for the rest of the run.
TEST_F(OptionsDialog, AnOkThatCannotWriteTheIniSaysSo)
{
    // A folder below a plain file cannot exist, whoever runs the test.
    folder.write("plain", "x");
    App.ProgramIniPath = folder.file("plain/QARVELT.ini");
    TQVLOptionDialog dlg;
    dlg.show();
    dlg.ParaShipment->click();
    dlg.OkBtn->click();
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_EQ(folder.boxes.shown.size(), 1);
    const QString text = folder.boxes.shown[0].request.text;
    const QString head = Msg(16) + "\n" + App.ProgramIniPath + "\n";
    EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
    EXPECT_GT(text.size(), head.size()); // the reason
    EXPECT_TRUE(QVLOption.ParaShipment.Checked());
}

TEST_F(OptionsDialog, TheBufferTableShowsWhileItsOptionIsOn)
{
    TQVLOptionDialog dlg;
    dlg.show();
    dlg.DispBuffer->click();
    ASSERT_NE(dlg.bufferView(), nullptr);
    EXPECT_TRUE(dlg.bufferView()->isVisible());
    dlg.bufferView()->close();
    EXPECT_FALSE(dlg.DispBuffer->isChecked());
}

TEST_F(OptionsDialog, OpensFromTheMainWindowsMenuAndToolBar)
{
    TMain main;
    ASSERT_TRUE(main.MMItoolsSetting->isEnabled());
    auto *button = main.ToolBar2->findChild<QToolButton *>("ToolBop");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    int opened = 0;
    QTimer::singleShot(0, [&] {
        if (main.OptionDialog && main.OptionDialog->isVisible()) {
            ++opened;
            main.OptionDialog->PageControl1->setCurrentIndex(2);
            main.OptionDialog->CancelBtn->click();
        }
    });
    main.MMItoolsSetting->trigger();
    EXPECT_EQ(opened, 1);
    // Again from the tool bar: the same dialog, on the tab last used.
    QTimer::singleShot(0, [&] {
        if (main.OptionDialog && main.OptionDialog->isVisible()) {
            ++opened;
            EXPECT_EQ(main.OptionDialog->PageControl1->currentIndex(), 2);
            main.OptionDialog->OkBtn->click();
        }
    });
    button->click();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(ini().readString("Options", "CheckInvTyp"), "1");
}

} // namespace

// The RUN/STOP hints of the monitoring tab name the keys that really run and
// stop the drive from the main window.
TEST_F(OptionsDialog, TheRunAndStopHintsNameTheMainWindowsKeys)
{
    TMain main;
    TQVLOptionDialog dlg;
    const QString run = main.InvRun->shortcut().toString(QKeySequence::PortableText);
    const QString stop = main.InvStop->shortcut().toString(QKeySequence::PortableText);
    ASSERT_FALSE(run.isEmpty());
    ASSERT_FALSE(stop.isEmpty());
    auto asHint = [](QString keys) { return u'[' + keys.replace(u'+', QStringLiteral("]+[")) + u']'; };
    EXPECT_EQ(dlg.Label_MonInv1->text(), QStringLiteral("RUN:") + asHint(run));
    EXPECT_EQ(dlg.Label_MonInv2->text(), QStringLiteral("STOP:") + asHint(stop));
}
