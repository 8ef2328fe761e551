// The layout check itself, on small windows built for it: it finds a picture
// over a display, a caption cut short (label, button, check box, wrapped
// label, group box title), a label sized before its text changed (on a chart
// too) and a control cut by the window's edge; it passes a backdrop picture,
// a group box holding its controls, a frame titled across its edge, two
// displays drawn one over the other, a twin field kept hidden, a control
// parked outside the window and a window laid out by Qt.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QFrame>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "LayoutCheck.h"

namespace {

QLabel *picture(QWidget *parent, const QRect &at)
{
    auto *l = new QLabel(parent);
    QPixmap p(at.size());
    p.fill(Qt::darkGray);
    l->setPixmap(p);
    l->setGeometry(at);
    return l;
}

template <class T>
T *placed(T *w, const QString &name, const QRect &at)
{
    w->setObjectName(name);
    w->setGeometry(at);
    return w;
}

TEST(LayoutCheck, FindsCoveredControlsAndCutCaptionsAndPassesIntendedDesigns)
{
    struct Case {
        const char *name;
        std::function<void(QWidget &)> build;
        QStringList expected; // a piece of each fault, in order; none: no fault
    };
    const Case cases[] = {
        {"a lamp picture over the display",
         [](QWidget &w) {
             placed(new QLineEdit(&w), "Display", {50, 25, 100, 30});
             picture(&w, {35, 25, 38, 14})->setObjectName("Lamp");
         },
         {"Display (50,25 100x30) and Lamp (35,25 38x14) overlap"}},
        {"a label sized before its text changed",
         [](QWidget &w) {
             auto *l = placed(new QLabel("C", &w), "Alarm", {10, 10, 10, 20});
             l->adjustSize();
             l->setText("Overcurrent alarm");
         },
         {"Alarm: text \"Overcurrent alarm\" needs"}},
        {"a label over a chart, sized before its text changed",
         [](QWidget &w) {
             auto *chart = placed(new QPlainTextEdit(&w), "Chart", {10, 10, 300, 200});
             auto *l = placed(new QLabel("C", chart), "Trip", {60, 2, 10, 16});
             l->setText("Overcurrent during acceleration");
         },
         {"Chart/Trip: text \"Overcurrent during acceleration\" needs"}},
        {"a button caption cut short",
         [](QWidget &w) { placed(new QPushButton("Read the drive's values", &w), "Read", {10, 10, 60, 25}); },
         {"Read: text \"Read the drive's values\" needs"}},
        {"a check box caption cut short",
         [](QWidget &w) { placed(new QCheckBox("Keep Monitor Setup", &w), "Keep", {10, 10, 50, 20}); },
         {"Keep: text \"Keep Monitor Setup\" needs"}},
        {"a wrapped label too low for its lines",
         [](QWidget &w) {
             auto *l = placed(new QLabel("The drive does not answer: check the cable and the port.", &w), "Note",
                              {10, 10, 120, 18});
             l->setWordWrap(true);
         },
         {"Note: text"}},
        {"a group box title cut short",
         [](QWidget &w) { placed(new QGroupBox("Communication settings", &w), "Box", {10, 10, 60, 60}); },
         {"Box: title \"Communication settings\""}},
        {"tabs that do not fit their bar",
         [](QWidget &w) {
             auto *tabs = placed(new QTabWidget(&w), "Pages", {10, 10, 120, 100});
             for (const char *t : {"Startup/Comm.", "File/Parameter", "Key Pad/Monitoring"})
                 tabs->addTab(new QWidget, t);
         },
         {"Pages: tab \"File/Parameter\""}},
        {"a control cut by the window's edge",
         [](QWidget &w) { placed(new QLineEdit(&w), "Edge", {350, 10, 100, 20}); },
         {"Edge (350,10 100x20) sticks out of the window"}},
        {"two buttons in a group box overlapping",
         [](QWidget &w) {
             auto *g = placed(new QGroupBox("Run", &w), "Group", {10, 10, 200, 100});
             placed(new QPushButton("Start", g), "Start", {10, 20, 80, 25});
             placed(new QPushButton("Stop", g), "Stop", {60, 20, 80, 25});
         },
         {"Group/Start (10,20 80x25) and Group/Stop (60,20 80x25) overlap"}},
        {"a backdrop picture, a group box holding controls, a hidden twin field, a parked control",
         [](QWidget &w) {
             picture(&w, {0, 0, 400, 300})->setObjectName("Backdrop");
             auto *g = placed(new QGroupBox("Trigger", &w), "Group", {10, 10, 200, 100});
             placed(new QLabel("Level", g), "Level", {10, 20, 60, 20});
             placed(new QSpinBox(g), "LevelBox", {80, 20, 60, 22});
             placed(new QLineEdit(&w), "TimeVal", {220, 10, 60, 20});
             placed(new QLineEdit(&w), "TimeValDummy", {220, 10, 60, 20})->hide();
             placed(new QLineEdit(&w), "KeyReceiver", {-200, -200, 60, 20});
             placed(new QComboBox(&w), "Items", {220, 40, 120, 22});
             // A frame titled by a caption across its top edge.
             placed(new QFrame(&w), "Bevel", {10, 150, 200, 100})->setFrameShape(QFrame::Box);
             placed(new QLabel("Type", &w), "Title", {20, 144, 40, 14})->setAutoFillBackground(true);
             // Two displays drawn one over the other.
             placed(new QLabel("8888", &w), "Display", {220, 150, 100, 30});
             placed(new QLabel("", &w), "DirectInput", {220, 150, 100, 30});
         },
         {}},
        {"a window laid out by Qt",
         [](QWidget &w) {
             auto *v = new QVBoxLayout(&w);
             auto *row = new QHBoxLayout;
             row->addWidget(new QLabel("Find what:"));
             row->addWidget(new QLineEdit);
             v->addLayout(row);
             v->addWidget(new QCheckBox("Match whole word only"));
             v->addWidget(new QPushButton("Find Next"));
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget w;
        w.setObjectName("Window");
        w.resize(400, 300);
        c.build(w);
        w.show();
        const QStringList faults = qvl::test::layoutFaults(&w);
        ASSERT_EQ(faults.size(), c.expected.size()) << faults.join('\n').toStdString();
        for (qsizetype i = 0; i < faults.size(); ++i)
            EXPECT_TRUE(faults[i].contains(c.expected[i])) << faults[i].toStdString();
    }
}

} // namespace
