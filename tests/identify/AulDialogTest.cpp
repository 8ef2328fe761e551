// The dialog TAULTimeUnit itself: its texts, its layout and its three
// buttons, clicked while the check shows it against the simulated drive.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "IdentifySupport.h"
#include "state/AppState.h"
#include "comm/CommState.h"
#include "model/Datas.h"
#include "identify/QVL_AUL.h"
#include "model/TypeData.h"
#include "platform/IniFile.h"

using namespace qvl;
using namespace qvl::test;

namespace {

// Each test starts from a freshly loaded sample type. Tests of texts and layout fill a
// TAULTimeUnit by hand. The test against the drive installs realDialog, arms clickWhenShown and
// only then calls AulTimeUnitCheck, because that call does not return before the dialog has been
// answered.
class AulDialog : public SampleFixture {
protected:
    void SetUp() override { loadType(KX120_V101); }

    // Clicks a button of the dialog as soon as the check shows it, and keeps
    // what the dialog showed.
    void clickWhenShown(const QString &button)
    {
        // The dialog does not exist yet at this point, so a timer looks for it every 5 ms. The
        // ticks arrive through the event loop that runs while the dialog is open.
        auto *timer = new QTimer(qApp);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [this, timer, button] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<TAULTimeUnit *>(w);
                if (!d || !d->isVisible())
                    continue;
                // Stopped before the click, so one arming answers exactly one dialog. deleteLater
                // is needed because this code runs inside the timer's own signal.
                timer->stop();
                timer->deleteLater();
                // Copied before the click, while the dialog is still up; the tests compare these
                // copies after the check has returned.
                shownTitle = d->windowTitle();
                shownTable = d->Label6->text();
                shownDrive = d->Label9->text();
                // "close" stands for closing the window itself. Any other word must be the
                // objectName of a button, such as "INVtoQVL", since findChild looks it up by that
                // name.
                if (button == QLatin1String("close"))
                    d->close();
                else
                    d->findChild<QPushButton *>(button)->click();
                return;
            }
        });
        timer->start();
    }

    QtAulTimeUnitDialog realDialog;
    QString shownTitle, shownTable, shownDrive;
};

TEST_F(AulDialog, TextsFromItsLanguageSectionAndTheValueNames)
{
    // A text of the language file wins over the built-in one; a missing key gives the built-in one.
    IniFile lang(App.LangIniPath);
    // The wording differs from the built-in text on purpose, so the Label2 check shows which
    // source was used; Label3 then covers the deleted key.
    lang.writeString("AULTimeUnit", "Label_AUL2", "Change the drive's torque characteristic.");
    lang.deleteKey("AULTimeUnit", "Label_AUL3");

    // The second argument selects the parameter: 1 gives the AUL texts, 2 those of F519. The three
    // fields must be filled before FormActivate, which builds the texts from them; the window is
    // never shown here.
    TAULTimeUnit d(nullptr, 1);
    d.ParaComNo = "0311";
    d.TableValue = "1";
    d.DriveValue = 7;
    d.FormActivate();
    EXPECT_EQ(d.objectName(), "AULTimeUnit");
    EXPECT_EQ(d.windowTitle(), "AUL");
    EXPECT_EQ(d.Label1->text(), "Torque characteristic (AUL) value and Inverter value are different.");
    EXPECT_EQ(d.Label2->text(), "Change the drive's torque characteristic.");
    EXPECT_EQ(d.Label3->text(), "Initialize Parameter Table according to torque characteristic of the Inverter.");
    EXPECT_EQ(d.Label10->text(), "If necessary, reboot is required. (Inverter Communication is impossible)");
    EXPECT_EQ(d.Label4->text(), "QVL");
    EXPECT_EQ(d.Label7->text(), "INV");
    EXPECT_EQ(d.Label6->text(), "HD (heavy duty, 150% 60 s)");
    // Drive value 7 has no name of its own and falls back to this text.
    EXPECT_EQ(d.Label9->text(), "AUL=Inhibited");
    EXPECT_EQ(d.QVLtoINV->text(), "AUL (QVL) -> AUL (INV) ?");
    EXPECT_EQ(d.INVtoQVL->text(), "AUL (INV) -> AUL (QVL) ?");
    EXPECT_EQ(d.Cancel->text(), "Cancel");
    EXPECT_EQ(d.QVLtoINV->geometry(), QRect(24, 83, 177, 25));
    EXPECT_EQ(d.INVtoQVL->geometry(), QRect(24, 147, 177, 25));
    EXPECT_EQ(d.Cancel->geometry(), QRect(24, 211, 89, 25));
    EXPECT_EQ(d.Label1->pos(), QPoint(24, 24));
    EXPECT_EQ(d.Label10->pos(), QPoint(40, 242));
    EXPECT_TRUE(d.Label1->font().bold());
    // Label widths depend on the font, so the expected width is computed from the widest of the
    // four texts instead of being a fixed number.
    int widest = 0;
    for (QLabel *l : {d.Label1, d.Label2, d.Label3, d.Label10})
        widest = qMax(widest, l->width());
    EXPECT_EQ(d.width(), widest + 120);
    // The height stays at the design size while the width follows the texts. The position still
    // uses the design width: (640 - 554) / 2 = 43 and 480 - 685 / 2 = 138, with integer division.
    EXPECT_EQ(d.height(), 283);
    // Placed by the main window's rule from the design size 554 x 283.
    EXPECT_EQ(d.pos(), QPoint((640 - 554) / 2, 480 - (283 + 402) / 2));

    TAULTimeUnit t(nullptr, 2);
    t.ParaComNo = "0519";
    t.TableValue = "1";
    t.DriveValue = 2;
    t.FormActivate();
    EXPECT_EQ(t.windowTitle(), "F519");
    EXPECT_EQ(t.Label1->text(), "Acc./dec. time unit (F519) set value and Inverter value are different.");
    EXPECT_EQ(t.Label2->text(), "Modify time unit settings of the Inverter.");
    EXPECT_EQ(t.Label3->text(), "Initialize Parameter Table according to time unit settings of the Inverter.");
    EXPECT_EQ(t.Label6->text(), "0.1 s");
    EXPECT_EQ(t.Label9->text(), "0.01 s");
    EXPECT_EQ(t.QVLtoINV->text(), "F519 (QVL) -> F519 (INV) ?");
    // Both buttons are wider than the 177 of the AUL form.
    EXPECT_EQ(t.QVLtoINV->width(), 215);
    EXPECT_EQ(t.INVtoQVL->width(), 215);
}

TEST_F(AulDialog, MultiRatingNamesAreThoseOfTheCapacity)
{
    // ND (2) is not offered on -3.7.
    loadType(KX120_V101, "-3.7");
    // Value 2 therefore shows as inhibited here, although the next test gets the ND name for the
    // same value under the default capacity.
    TAULTimeUnit d(nullptr, 1);
    d.TableValue = "2";
    d.DriveValue = 1;
    d.FormActivate();
    EXPECT_EQ(d.Label6->text(), "AUL=Inhibited");
    EXPECT_EQ(d.Label9->text(), "HD (heavy duty, 150% 60 s)");
}

TEST_F(AulDialog, EachChoiceAgainstTheDrive)
{
    // Must come before the first check, so that it opens the real window which clickWhenShown
    // searches for.
    setAulTimeUnitDialog(&realDialog);
    drivesim::IdentityProfile profile;
    profile.capacity = "-0.4";
    startDrive(KX120_V101, profile);

    // Take the drive's value into the table.
    setDriveValue("0311", 2);
    clickWhenShown("INVtoQVL");
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckTableTaken);
    EXPECT_EQ(shownTitle, "AUL");
    EXPECT_EQ(shownTable, "HD (heavy duty, 150% 60 s)");
    EXPECT_EQ(shownDrive, "ND (normal duty, 120% 60 s)");
    EXPECT_EQ(value("0311"), "2");
    EXPECT_EQ(value("0300"), "40"); // the rule lines of 0311 = 2
    EXPECT_EQ(tableFilled, 1);

    // Change the drive to the table's value.
    setDriveValue("0519", 2);
    clickWhenShown("QVLtoINV");
    // 0311 is 2 on both sides since the step above, so the check gets as far as 0519, where the
    // table has 1 and the drive 2. Writing to the drive ends as agreed, not as table taken.
    EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAgreed);
    EXPECT_EQ(shownTitle, "F519");
    EXPECT_EQ(driveValue("0519"), 1u);
    EXPECT_FALSE(RSset.SpDrv1);

    // Cancel, and closing the window: the lock.
    for (const char *how : {"Cancel", "close"}) {
        // Cleared in each pass, otherwise the lock set by "Cancel" would hide a missing one after
        // "close". The table holds 2 for 0311 by now, so 3 differs again.
        RSset.SpDrv1 = false;
        setDriveValue("0311", 3);
        clickWhenShown(QLatin1String(how));
        EXPECT_EQ(AulTimeUnitCheck(true), AulCheckAborted) << how;
        EXPECT_TRUE(RSset.SpDrv1) << how;
        EXPECT_FALSE(transfersEnabled()) << how;
        EXPECT_TRUE(driveToolsEnabled()) << how;
        // An aborted check writes nothing to the drive.
        EXPECT_EQ(driveValue("0311"), 3u) << how;
    }
}

} // namespace
