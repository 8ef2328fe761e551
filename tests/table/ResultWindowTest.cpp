// The communication result window on the screen: every line of its report
// readable whole, the window as wide as its longest line within the screen,
// and a horizontal scroll bar beyond.
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "model/Datas.h"
#include "state/AppState.h"
#include "support/ProgramFolder.h"
#include "table/QVL_Rep.h"

using namespace qvl;

namespace {

class ResultWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage(QStringLiteral("English"));
        NewParameters()->FormCreate();
        // The main window the result window docks under.
        main.setGeometry(10, 10, 500, 60);
        main.show();
    }
    QRect screenRoom() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    test::ProgramFolder folder;
    QWidget main;
};

TEST_F(ResultWindow, EveryLineShowsWholeInAWindowWithinTheScreen)
{
    const QString longest = QStringLiteral(
        "F451: Pulse counter preset value  (Not transferred: a 32-bit value does not fit in one MODBUS register)");
    struct Case {
        const char *what;
        QStringList lines;
        bool fitsTheScreen;
        bool widens; // wider than the window's least width
    };
    const Case cases[] = {
        {"short lines", {"* Communication Error Parameters", "F009: Acceleration time 1"}, true, false},
        {"the transfer's longest lines",
         {"* Communication Error Parameters", longest,
          "F008: Maximum frequency  (not written: 999.99 is outside the limits 30.00 to 400.00)"},
         true, true},
        {"a line longer than the screen is wide", {"F000: " + QString(400, u'x')}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TResultForm1 w(nullptr);
        w.DockUnder = &main;
        for (const QString &line : c.lines)
            w.Report.append(line);
        w.show();
        QScrollBar *across = w.ResultDisp->horizontalScrollBar();
        EXPECT_GE(w.width(), w.minimumWidth());
        EXPECT_TRUE(screenRoom().contains(w.frameGeometry())) << w.frameGeometry().width();
        if (c.fitsTheScreen) {
            EXPECT_EQ(across->maximum(), 0); // nothing to scroll to: every line whole
            EXPECT_EQ(w.width() > w.minimumWidth(), c.widens);
        } else {
            EXPECT_GT(across->maximum(), 0); // the scroll bar reaches the rest
        }
        w.close();
    }
}

} // namespace
