#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MessageService.h"
#include "platform/QtMessageService.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessageService.h"

using namespace qvl;

namespace {

TEST(Placement, EachWindowsRuleGivesTheBoxCorner)
{
    struct Case {
        Placement rule;
        QSize box;
        QPoint expected;
    };
    const Case cases[] = {
        {Placement::mainWindow(), {300, 150}, {170, 204}},
        {Placement::mainWindow(), {700, 100}, {0, 229}},
        {Placement::mainWindow(), {301, 151}, {169, 204}},   // (339)/2 and (553)/2 truncate
        {Placement::mainWindow(), {100, 700}, {270, 0}},     // 480 - 551 is negative
        {Placement::screen640(), {300, 150}, {170, 165}},
        {Placement::screen640(), {641, 481}, {0, 0}},        // -1/2 truncates to 0, not -1
        {Placement::centredOver({100, 50, 400, 300}), {200, 100}, {200, 150}},
        {Placement::centredOver({10, 10, 100, 100}), {400, 300}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rule.place(c.box), c.expected) << c.box.width() << "x" << c.box.height();
}

TEST(MessageServiceScript, AnswersInOrderThenTakesTheDefault)
{
    ScriptedMessageService s;
    ScopedMessageService use(s);
    s.answers = {IdNo};
    EXPECT_EQ(showMessage("q1", "Confirmation", MsgIcon::Question, MsgButtons::YesNo), IdNo);
    EXPECT_EQ(showMessage("q2", "Confirmation", MsgIcon::Question, MsgButtons::YesNoCancel), IdYes);
    EXPECT_EQ(s.unscripted, 1);
    ASSERT_EQ(s.shown.size(), 2);
    EXPECT_EQ(s.shown[0].request.caption, "Confirmation");
    EXPECT_EQ(s.texts(), QStringList({"q1", "q2"}));
}

TEST(MessageServiceScript, NameFiltersForQtDialogs)
{
    EXPECT_EQ(toQtNameFilters("Language Data (*.ini)|*.ini|All Files (*.*)|*.*"),
              QStringList({"Language Data (*.ini)", "All Files (*.*)"}));
    EXPECT_EQ(toQtNameFilters("Lists|*.pcl;*.txt"), QStringList({"Lists (*.pcl *.txt)"}));
}

// A name typed without an extension takes the chosen filter's.
TEST(MessageServiceScript, TheChosenFilterGivesTheExtensionOfATypedName)
{
    const struct {
        const char *filter;
        const char *suffix;
    } cases[] = {
        {"Parameter Table Datas (*.csv)", "csv"},
        {"Monitor Picture(*.jpg) (*.jpg)", "jpg"},
        {"TOLBREX Config Data (*.cfg)", "cfg"},
        {"Excel Files (*.xls;*.xlsm) (*.xls *.xlsm)", "xls"},
        {"All Files (*.*)", "qvl"},
        {"Anything (*)", "qvl"},
        {"Backups (*.b?k)", "qvl"},
        {"", "qvl"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FilterSuffix(QString::fromLatin1(c.filter), "qvl"), c.suffix) << c.filter;
    for (const QString &filter : toQtNameFilters("Parameter Datas (*.qvl)|*.qvl|Parameter Table Datas (*.csv)|*.csv"))
        EXPECT_EQ(FilterSuffix(filter, "x"), filter.contains("csv") ? "csv" : "qvl");
}

// The real box: placed by the caller's rule once it is on screen, answer mapped back.
TEST(QtMessageServiceTest, PlacesTheRealBoxAndReturnsTheClickedButton)
{
    QtMessageService service;
    QPoint seenAt;
    QSize seenSize;
    QString seenTitle;
    QTimer::singleShot(50, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenAt = box->frameGeometry().topLeft();
        seenSize = box->frameGeometry().size();
        seenTitle = box->windowTitle();
        box->button(QMessageBox::No)->click();
    });
    MessageRequest r;
    r.text = "Save the changes?";
    r.caption = "Confirmation";
    r.icon = MsgIcon::Question;
    r.buttons = MsgButtons::YesNoCancel;
    r.placement = Placement::mainWindow();
    EXPECT_EQ(service.showMessage(r), IdNo);
    EXPECT_EQ(seenTitle, "Confirmation");
    EXPECT_EQ(seenAt, Placement::mainWindow().place(seenSize));
}

// A notice that does not hold up the caller (why Exit is refused), shown
// while a modal window is up (the window of the running operation, or a box
// of its own): it belongs to that window, which the window manager keeps it
// above, it is the modal window that takes the input, and its OK closes it.
TEST(QtMessageServiceTest, ANoticeStaysAboveTheModalWindowItIsShownOver)
{
    QDialog running;
    running.setWindowModality(Qt::ApplicationModal);
    running.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &running);
    QtMessageService service;
    MessageRequest r;
    r.text = "A transfer with the drive is running.";
    r.caption = "Confirmation";
    service.showNotice(r);
    QPointer<QMessageBox> notice = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), r.text);
    ASSERT_NE(notice->windowHandle(), nullptr);
    EXPECT_EQ(notice->windowHandle()->transientParent(), running.windowHandle());
    notice->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(notice.isNull() || !notice->isVisible());
    EXPECT_TRUE(running.isVisible());
}

// A text that looks like markup (a file name, a web site's words) is shown as
// it stands.
TEST(QtMessageServiceTest, ShowsTextsThatLookLikeMarkupAsTheyStand)
{
    QtMessageService service;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(50, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    MessageRequest r;
    r.text = "<b>Wrong password</b>";
    r.caption = "Confirmation";
    r.buttons = MsgButtons::Ok;
    service.showMessage(r);
    EXPECT_EQ(format, Qt::PlainText);
}

// A box whose text wraps grows after it is first laid out: it is placed by
// its final size, as the user sees it.
TEST(QtMessageServiceTest, PlacesABoxWhoseTextWrapsByItsFinalSize)
{
    struct Case {
        const char *name;
        Placement rule;
        QString text;
    };
    const QString longLine = QString("Usable serial port is not found. ").repeated(12);
    const Case cases[] = {
        {"main window, wrapped", Placement::mainWindow(), longLine},
        {"main window, several lines", Placement::mainWindow(), longLine + "\n" + longLine + "\n/dev/ttyUSB0"},
        {"centred, wrapped", Placement::screen640(), longLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QtMessageService service;
        QRect seen;
        QTimer::singleShot(50, [&] {
            // The text grows once the box is up, as a wrapped text does when
            // its lines are laid out after the first showing.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                box->setText(c.text);
        });
        QTimer::singleShot(150, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = box->frameGeometry();
            box->button(QMessageBox::Ok)->click();
        });
        MessageRequest r;
        r.text = "Usable serial port is not found.";
        r.caption = "Confirmation";
        r.buttons = MsgButtons::Ok;
        r.placement = c.rule;
        EXPECT_EQ(service.showMessage(r), IdOk);
        ASSERT_TRUE(seen.isValid());
        EXPECT_GT(seen.height(), 100);
        EXPECT_EQ(seen.topLeft(), c.rule.place(seen.size())) << seen.width() << "x" << seen.height();
    }
}

TEST(FakeClockTest, WaitsAdvanceTimeAndLetTheTestActAsTheUser)
{
    FakeClock c;
    ScopedClock use(c);
    const quint32 start = programClock().tickCount();
    int stops = 0;
    c.onProcessEvents = [&] { ++stops; };
    programClock().wait(1000);
    programClock().sleep(5);
    EXPECT_EQ(programClock().tickCount() - start, 1005u);
    EXPECT_EQ(stops, 1);
}

} // namespace
