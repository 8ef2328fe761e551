// The monitoring window's layout offscreen: at its designed size and at a
// large one, in the normal and the continuous layout, no visible control
// covers another, every text fits its control and nothing reaches out of
// its parent; the chart takes the room the window gives it while the value
// boxes and the controls keep their place beside and below it.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "MonitorTestSupport.h"
#include "monitor/QVL_Mon.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"

using namespace qvl;
using qvl::test::MonitorFolder;

namespace {

QString nameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// A control, as against a container of controls: its parts are its own.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QAbstractButton *>(w) ||
           qobject_cast<const QProgressBar *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QChartView *>(w) || QString::fromLatin1(w->metaObject()->className()) ==
                                                      QLatin1String("QFrame");
}

// Whether a control's text fits it.
QString textFault(const QWidget *w)
{
    if (const auto *l = qobject_cast<const QLabel *>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return {};
        if (l->wordWrap())
            return l->heightForWidth(l->width()) > l->height() ? QStringLiteral("wrapped text taller than it") : QString();
        return l->sizeHint().width() > l->width() ? QStringLiteral("text wider than it") : QString();
    }
    if (const auto *b = qobject_cast<const QPushButton *>(w)) {
        // A push button's size hint has a minimum width of its own.
        const int need = b->fontMetrics().horizontalAdvance(b->text()) + 8;
        return need > b->width() ? QStringLiteral("text wider than it") : QString();
    }
    if (const auto *b = qobject_cast<const QAbstractButton *>(w)) {
        if (b->text().isEmpty())
            return {};
        return b->sizeHint().width() > b->width() ? QStringLiteral("text wider than it") : QString();
    }
    if (const auto *e = qobject_cast<const QLineEdit *>(w)) {
        if (e->text().isEmpty())
            return {};
        const int room = e->contentsRect().width() - 2 * 2 - e->textMargins().left() - e->textMargins().right();
        return e->fontMetrics().horizontalAdvance(e->text()) > room ? QStringLiteral("text wider than it") : QString();
    }
    return {};
}

// The faults of the visible controls under `root`: two that overlap (the
// chart and what lies on it apart), a text that does not fit, a control
// reaching out of its parent.
QStringList layoutFaults(QWidget *root)
{
    QStringList faults;
    QList<QWidget *> controls;
    QList<QWidget *> onChart;
    std::function<void(QWidget *, bool)> collect = [&](QWidget *parent, bool chart) {
        for (QObject *o : parent->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || !w->isVisibleTo(root) || w->isWindow())
                continue;
            const QRect inParent = w->geometry();
            if (!parent->rect().contains(inParent))
                faults << nameOf(w) + QStringLiteral(" reaches out of ") + nameOf(parent);
            if (isControl(w)) {
                (chart ? onChart : controls).append(w);
                const QString t = textFault(w);
                if (!t.isEmpty())
                    faults << nameOf(w) + QStringLiteral(": ") + t;
                if (qobject_cast<QChartView *>(w))
                    collect(w, true);
            } else {
                collect(w, chart);
            }
        }
    };
    collect(root, false);
    for (const QList<QWidget *> &set : {controls, onChart}) {
        for (qsizetype a = 0; a < set.size(); ++a) {
            const QRect ra(set[a]->mapTo(root, QPoint(0, 0)), set[a]->size());
            for (qsizetype b = a + 1; b < set.size(); ++b) {
                const QRect rb(set[b]->mapTo(root, QPoint(0, 0)), set[b]->size());
                if (ra.intersects(rb))
                    faults << nameOf(set[a]) + QStringLiteral(" covers ") + nameOf(set[b]);
            }
        }
    }
    return faults;
}

class MonitorLayout : public ::testing::Test {
protected:
    MonitorLayout()
    {
        App.DecimalComma = false;
        Model.InvalidInputMessage = Msg(67);
        w = std::make_unique<TMonitoring>();
        w->FormCreate();
        w->show();
        QApplication::processEvents();
    }
    ~MonitorLayout() override { QVLOption.CntMon.setChecked(false); }
    void settle()
    {
        QApplication::processEvents();
        QApplication::processEvents();
    }

    MonitorFolder folder;
    std::unique_ptr<TMonitoring> w;
};

// The Display tab in the layouts a user sees, with the longest texts its
// changing labels take: no control covers another, every text fits.
TEST_F(MonitorLayout, NothingCoversAnotherAndEveryTextFits)
{
    const struct {
        const char *name;
        QSize size;
        bool continuous;
    } cases[] = {
        {"designed size, trigger on", QSize(731, 400), false},
        {"large size, trigger on", QSize(1600, 1000), false},
        {"designed size, continuous", QSize(731, 400), true},
        {"large size, continuous", QSize(1600, 1000), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVLOption.CntMon.setChecked(c.continuous);
        if (c.continuous) {
            QVLOption.CntMonTime.Position = 1440;
            w->SetContinuousLayout();
            w->CntLeftTime->setText(QStringLiteral("23:59:59"));
        } else {
            if (!w->Trigger->isChecked())
                QTest::mouseClick(w->Trigger, Qt::LeftButton);
            w->SetNormalLayout();
            w->AryTrgCH[9]->setEnabled(true);
            w->TrgCHDispDblClick();
        }
        w->resize(c.size);
        settle();
        EXPECT_EQ(w->size(), c.size) << "the window's layout asks for no more than that";
        const QStringList faults = layoutFaults(w->TabSheet2);
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n'));
        // A change of the texts (a channel chosen, the trigger source
        // stepped) keeps each row's texts on one line.
        const QList<QLabel *> row = c.continuous ? QList<QLabel *>{w->CntLeftTime, w->Label_Slash, w->CntAllTime,
                                                                   w->Label_Left}
                                                 : QList<QLabel *>{w->Label_CH, w->TrgCHDisp, w->Label_Slope};
        if (c.continuous)
            w->UpdateContinuousTiming();
        else
            w->TrgCHDispDblClick();
        for (QLabel *l : row)
            EXPECT_EQ(l->geometry().center().y(), row.first()->geometry().center().y()) << qPrintable(l->objectName());
    }
}

// The chart takes the room a larger window gives; the value boxes stay
// beside it at the window's right and the controls below it at the left.
TEST_F(MonitorLayout, TheChartGrowsWithTheWindow)
{
    w->resize(731, 400);
    settle();
    const QSize chart = w->Chart2->size();
    const QRectF plot = w->Chart->plotArea();
    auto fromRight = [this](QWidget *c) { return w->width() - c->mapTo(w.get(), QPoint(0, 0)).x(); };
    auto belowChart = [this](QWidget *c) {
        return c->mapTo(w.get(), QPoint(0, 0)).y() - w->Chart2->mapTo(w.get(), QPoint(0, 0)).y() - w->Chart2->height();
    };
    const int valueFromRight = fromRight(w->AryValue[0]);
    const int startFromRight = fromRight(w->MonStart);
    const int rangeBelow = belowChart(w->XValMax);
    const int rangeLeft = w->XValMax->mapTo(w.get(), QPoint(0, 0)).x();

    w->resize(1600, 1000);
    settle();
    EXPECT_EQ(w->Chart2->width(), chart.width() + 1600 - 731);
    EXPECT_EQ(w->Chart2->height(), chart.height() + 1000 - 400);
    EXPECT_GT(w->Chart->plotArea().width(), plot.width() + 800);
    EXPECT_GT(w->Chart->plotArea().height(), plot.height() + 500);
    EXPECT_EQ(fromRight(w->AryValue[0]), valueFromRight);
    EXPECT_EQ(w->AryValue[0]->y(), 20) << "the value boxes stay at the top";
    EXPECT_EQ(fromRight(w->MonStart), startFromRight);
    EXPECT_EQ(belowChart(w->XValMax), rangeBelow);
    EXPECT_EQ(w->XValMax->mapTo(w.get(), QPoint(0, 0)).x(), rangeLeft);
    // The marker and the time labels follow the plot.
    EXPECT_EQ(w->PlotBottom, static_cast<int>(w->Chart->plotArea().bottom()));
}

// A value longer than its box is shown whole, or from its start with the
// whole value as the box's hint.
TEST_F(MonitorLayout, LongValuesShowWhole)
{
    for (const QString &value : {QStringLiteral("300000000.0"), QStringLiteral("-2147483.648")}) {
        w->ShowValue(0, value);
        QLineEdit *box = w->AryValue[0];
        const bool whole = textFault(box).isEmpty();
        const bool start = box->cursorPosition() == 0 && box->toolTip().contains(value);
        EXPECT_TRUE(whole || start) << qPrintable(value);
        EXPECT_TRUE(whole) << qPrintable(value) << ": the box holds the longest value of a 32-bit item";
    }
}

} // namespace
