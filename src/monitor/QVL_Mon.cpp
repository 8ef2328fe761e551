/*
 * Runs the monitoring window: it builds the widgets, loads the drive's item catalogue and the
 * stored settings, checks what is typed, and draws the traces with their time axis. Raw sample
 * texts stay in ArySeriesBaseGrid, and chart points are derived from them through unit conversion,
 * multiplier and offset, so a changed setting can redraw a finished recording. The constructor is
 * followed by FormCreate, where the catalogue has to be loaded before the settings that select
 * from it. Activation outside a run measures the link, and the result bounds the time base. During
 * a run the points pass through startRunPoints, addRunPoint and showRunPoints, and finishRunPoints
 * hands them to the chart series.
 */
#include "monitor/QVL_Mon.h"
#include "comm/Exchange.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLegend>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QTimer>
#include <QVarLengthArray>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <cmath>

#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/ValueHelpers.h"
#include "model/WaitCursor.h"
#include "monitor/MonitorChart.h"
#include "monitor/MonitorFile.h"
#include "monitor/MonitorFileCommands.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorTimeBase.h"
#include "monitor/RatedValues.h"
#include "platform/Clock.h"
#include "print/QVL_PrintMon.h"
#include "platform/HiddenCommands.h"
#include "platform/IniFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"

namespace qvl {

// Set by the constructor and cleared by the destructor, so it is null while no window exists.
TMonitoring *Monitoring = nullptr;

namespace {

// Serves twice: as the language section that text() looks in and as the section of the program's
// ini file that FormCreate can erase.
const QString kSection = QStringLiteral("Monitor");
// How soon an activation put off by another window's exchange or drive
// operation looks again.
constexpr int kCheckAfterDrainMs = 50;

QString text(const char *key, const char *def)
{
    return LangText(kSection, QString::fromLatin1(key), QString::fromLatin1(def));
}

// Hands back the pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <typename W>
W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Up-down arrows beside a field: a spin box whose own text is not shown.
QSpinBox *upDown(QWidget *parent, const QString &name, int low, int high, int step, int position)
{
    auto *u = named(new QSpinBox(parent), name);
    // The range has to come before the value: a new QSpinBox goes from 0 to 99 and would cut a
    // position such as 17500 down to 99.
    u->setRange(low, high);
    u->setSingleStep(step);
    u->setValue(position);
    u->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return u;
}

QString oneDecimal(double v)
{
    QString t = QString::number(v, 'f', 1);
    if (App.DecimalComma)
        t.replace(u'.', u',');
    return t;
}

} // namespace

// Builds and connects the widgets but loads no catalogue and no settings. Until FormCreate has run
// through and set m_created, tab changes and activations are ignored.
TMonitoring::TMonitoring(QWidget *owner) : QWidget(owner, Qt::Window)
{
    Monitoring = this;
    setObjectName(QStringLiteral("Monitoring"));
    setWindowTitle(QStringLiteral("Monitoring"));
    // With CustomizeWindowHint the frame shows just the parts listed, so the window has no
    // maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(731, 400);

    PageControl1 = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    TabSheet2 = named(new QWidget, QStringLiteral("TabSheet2"));
    TabSheet1 = named(new QWidget, QStringLiteral("TabSheet1"));
    TabSheet3 = named(new QWidget, QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Display"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Setting"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Datas"));
    // The pages take the whole window, whatever its size.
    auto *whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(PageControl1);

    buildDisplayTab();
    buildSettingTab();

    // Row 0 and column 0 hold no samples: sample k of channel i is the text at row k + 1, column i
    // + 1. recomputePoints, SampleNotRead and readoutValue depend on this offset.
    ArySeriesBaseGrid = named(new QTableWidget(2, 11, TabSheet3), QStringLiteral("ArySeriesBaseGrid"));
    ArySeriesBaseGrid->horizontalHeader()->setDefaultSectionSize(53);
    ArySeriesBaseGrid->verticalHeader()->setDefaultSectionSize(17);
    (new QVBoxLayout(TabSheet3))->addWidget(ArySeriesBaseGrid);

    PopupMenuDrive = named(new QMenu(this), QStringLiteral("PopupMenuDrive"));
    // Shift+F9 and F9 belong to the program-wide keys of the main window,
    // which reach DriveRun and DriveStop while this window shows; the same
    // keys here as well would make both ambiguous, so that neither acted.
    InvRun = named(PopupMenuDrive->addAction(QStringLiteral("Inverter Run")), QStringLiteral("InvRun"));
    InvStop = named(PopupMenuDrive->addAction(QStringLiteral("Inverter Stop")), QStringLiteral("InvStop"));
    connect(InvRun, &QAction::triggered, this, [this] { InvRunClick(); });
    connect(InvStop, &QAction::triggered, this, [this] { InvStopClick(); });
    // FormActivate switches both on when the options allow driving from this window.
    InvRun->setEnabled(false);
    InvStop->setEnabled(false);

    TrigCh.Items = {QStringLiteral("CH1"), QStringLiteral("CH2"), QStringLiteral("CH3"), QStringLiteral("CH4"),
                    QStringLiteral("CH5"), QStringLiteral("CH6"), QStringLiteral("CH7"), QStringLiteral("CH8"),
                    QStringLiteral("CH9"), QStringLiteral("CH10")};
    TrigCh.ItemIndex = 0;

    // The rows take their places from the setting tab's labels, their axes from the chart and
    // their value boxes from ValuePanel, so both tabs have to be built first. placeValueColumn in
    // turn needs the finished rows.
    buildChannelRows();
    placeValueColumn();

    // FormCreate selects the first page itself before it sets m_created; that change must not move
    // the focus.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (m_created)
            PageControl1Change();
    });
    // The window sees the keys before its controls (the run's key filter).
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    // Readouts and the colour choice go through these two function members, so assigning one of
    // them anew changes what its callers get.
    ShowReadout = [](const QString &message) {
        showMessage(message, QCoreApplication::applicationName(), MsgIcon::None, MsgButtons::Ok, boxPlacement());
    };
    ChooseColor = [this](int current, int *chosen) {
        const QColor c = QColorDialog::getColor(BgrToColor(current), this);
        // An invalid colour means the dialog was cancelled; *chosen is then left as it was.
        if (!c.isValid())
            return false;
        *chosen = ColorToBgr(c);
        return true;
    };
}

TMonitoring::~TMonitoring()
{
    // The pointer may already stand for another window, which must stay registered.
    if (Monitoring == this)
        Monitoring = nullptr;
    // A field that loses the focus as the window goes checks nothing: what
    // it would check and draw into is gone by then.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        disconnect(field, nullptr, this, nullptr);
}

void TMonitoring::buildDisplayTab()
{
    QWidget *tab = TabSheet2;
    Chart = new QChart;
    Chart->legend()->hide();
    Chart->setMargins(QMargins(0, 0, 0, 0));
    BottomAxis = new QValueAxis;
    LeftAxis = new QValueAxis;
    BottomAxis->setRange(0, 100);
    BottomAxis->setLabelFormat(QString());
    LeftAxis->setRange(0, 100);
    Chart->addAxis(BottomAxis, Qt::AlignBottom);
    Chart->addAxis(LeftAxis, Qt::AlignLeft);
    // The bottom axis' labels and its grid at the divisions are drawn here
    // (placeTimeLabels); the axis itself keeps two ticks, whose texts it
    // works out on every change of range even when hidden.
    BottomAxis->setLabelsVisible(false);
    BottomAxis->setTickCount(2);
    BottomAxis->setGridLineVisible(false);
    // Zooming, panning and the run's scrolling all change the range, so code that calls setRange
    // need not place the labels itself.
    connect(BottomAxis, &QValueAxis::rangeChanged, this, [this] { placeTimeLabels(); });
    Chart2 = named(new QChartView(Chart, tab), QStringLiteral("Chart2"));
    // The designed size until the tab's layout gives the chart its share.
    Chart2->setGeometry(0, 0, 560, 300);
    Chart2->setMinimumSize(300, 180);

    auto label = [](QWidget *parent, const char *name, const char *caption) {
        auto *l = named(new QLabel(QString::fromLatin1(caption), parent), QString::fromLatin1(name));
        return l;
    };
    auto edit = [](QWidget *parent, const char *name, const char *value, int w) {
        auto *e = named(new QLineEdit(QString::fromLatin1(value), parent), QString::fromLatin1(name));
        e->setFixedSize(w, 21);
        return e;
    };
    auto arrows = [](QWidget *parent, const char *name, int low, int high, int step, int position) {
        QSpinBox *u = upDown(parent, QString::fromLatin1(name), low, high, step, position);
        u->setFixedSize(17, 21);
        return u;
    };

    // On the chart: the status labels, laid out against the plot and their
    // texts (placeChartLabels); clicks go through them to the chart.
    Label_Alarm = label(Chart2, "Label_Alarm", "Alarm");
    Label_Alarm->setWordWrap(true);
    Label_Trip = label(Chart2, "Label_Trip", "Trip");
    Label_Trip->setWordWrap(true);
    Label_Wait = label(Chart2, "Label_Wait", "Waiting for Trigger");
    Label_Wait->hide();
    Label_Err = label(Chart2, "Label_Err", "Err.:");
    Label_ErrNo = label(Chart2, "Label_ErrNo", "0");
    Label_TimeVal = label(Chart2, "Label_TimeVal", "17.5");
    Label_TimeUnit2 = label(Chart2, "Label_TimeUnit2", "(s/div)");
    for (QLabel *l : {Label_Alarm, Label_Trip, Label_Wait, Label_Err, Label_ErrNo, Label_TimeVal, Label_TimeUnit2})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The marker moves up and down the left edge of the plot with the trigger level;
    // PlaceTriggerMarker sets its height and Chart2Resize its column.
    TrigMak = named(new QLabel(Chart2), QStringLiteral("TrigMak"));
    TrigMak->setGeometry(0, 0, 18, 12);
    TrigMak->setStyleSheet(QStringLiteral("background: red"));
    TrigMak->hide();

    // Beside the chart: the channels' value boxes (placed by
    // placeValueColumn) and below them the buttons.
    ValuePanel = named(new QWidget(tab), QStringLiteral("ValuePanel"));
    Label_Trg = label(ValuePanel, "Label_Trg", "Trigger");
    Label_Trg->hide();
    Label_Monitor = label(ValuePanel, "Label_Monitor", "Value");

    auto *buttons = named(new QWidget(tab), QStringLiteral("ButtonPanel"));
    auto *buttonGrid = new QGridLayout(buttons);
    buttonGrid->setContentsMargins(4, 4, 4, 4);
    buttonGrid->setSpacing(5);
    auto button = [buttons, buttonGrid](const char *name, const char *caption, int row, int column) {
        auto *b = named(new QPushButton(QString::fromLatin1(caption), buttons), QString::fromLatin1(name));
        b->setFixedSize(75, 25);
        buttonGrid->addWidget(b, row, column);
        return b;
    };
    MonStart = button("MonStart", "Start", 0, 0);
    QFont bold = MonStart->font();
    bold.setBold(true);
    MonStart->setFont(bold);
    MonStop = button("MonStop", "Stop", 0, 1);
    MonStop->setFont(bold);
    MonStop->setEnabled(false);
    MonFileOpen = button("MonFileOpen", "Open", 1, 0);
    MonFile = button("MonFile", "Save As", 1, 1);
    MonPrint = button("MonPrint", "Print", 2, 0);
    FreeMemo = button("FreeMemo", "Free Memo", 2, 1);
    // Start waits for a link check that finds the drive.
    MonStart->setEnabled(false);
    connect(MonStart, &QPushButton::clicked, this, [this] { MonStartClick(); });
    connect(MonStop, &QPushButton::clicked, this, [this] { MonStopClick(); });
    connect(MonFile, &QPushButton::clicked, this, [this] { qvl::MonFileClick(*this); });
    connect(MonFileOpen, &QPushButton::clicked, this, [this] { qvl::MonFileOpenClick(*this); });
    connect(FreeMemo, &QPushButton::clicked, this, [this] { qvl::FreeMemoClick(*this); });
    connect(MonPrint, &QPushButton::clicked, this, [this] { qvl::MonPrintClick(*this); });
    offWhileHidden(*this, {MonStart});

    // Below the chart: the value range, the time base and zoom, and the
    // trigger's or the continuous recording's state.
    auto *controls = named(new QWidget(tab), QStringLiteral("ControlPanel"));
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(8);
    auto grid = [row] {
        auto *g = new QGridLayout;
        g->setHorizontalSpacing(0);
        g->setVerticalSpacing(5);
        row->addLayout(g);
        return g;
    };
    // A caption with room after it, a unit with room before it.
    auto caption = [](QLabel *l) {
        l->setContentsMargins(0, 0, 4, 0);
        return l;
    };
    auto unit = [](QWidget *w, int room) {
        w->setContentsMargins(room, 0, 0, 0);
        return w;
    };

    QGridLayout *range = grid();
    Label_Max = caption(label(controls, "Label_Max", "Max."));
    XValMax = edit(controls, "XValMax", "100.00", 60);
    // The range steppers count thousandths: position 100000 is 100.00 and a step of 5000 is 5.
    UpDownXValMax = arrows(controls, "UpDownXValMax", -500000, 500000, 5000, 100000);
    Label_Min = caption(label(controls, "Label_Min", "Min."));
    XValMin = edit(controls, "XValMin", "0", 60);
    UpDownXValMin = arrows(controls, "UpDownXValMin", -500000, 500000, 5000, 0);
    range->addWidget(Label_Max, 0, 0);
    range->addWidget(XValMax, 0, 1);
    range->addWidget(UpDownXValMax, 0, 2);
    range->addWidget(Label_Min, 1, 0);
    range->addWidget(XValMin, 1, 1);
    range->addWidget(UpDownXValMin, 1, 2);

    QGridLayout *time = grid();
    Label_Time = caption(label(controls, "Label_Time", "Time"));
    TimeVal = edit(controls, "TimeVal", "17.5", 50);
    // The continuous run's time base follows from its options: shown, not
    // typed.
    ContTimeVal = edit(controls, "ContTimeVal", "0.0", 50);
    ContTimeVal->setEnabled(false);
    ContTimeVal->hide();
    // The time base stepper counts milliseconds, so 17500 is 17.5 s/div and a step is half a
    // second.
    UpDownSPD = arrows(controls, "UpDownSPD", 250, 30000, 500, 17500);
    Label_TimeUnit = label(controls, "Label_TimeUnit", "(s/div)");
    Label_Zoom = caption(label(controls, "Label_Zoom", "Scope"));
    ZoomVal = edit(controls, "ZoomVal", "100", 50);
    UpDownZoom = arrows(controls, "UpDownZoom", 5, 100, 5, 100);
    Label21 = label(controls, "Label21", "(%)");
    CheckBoxZoom = named(new QCheckBox(QStringLiteral("Zoom"), controls), QStringLiteral("CheckBoxZoom"));
    time->addWidget(Label_Time, 0, 0);
    time->addWidget(TimeVal, 0, 1);
    // It lies in the same grid cell as TimeVal, so the two must not be visible together; the
    // layout methods show the one that belongs to the mode.
    time->addWidget(ContTimeVal, 0, 1);
    time->addWidget(UpDownSPD, 0, 2);
    time->addWidget(unit(Label_TimeUnit, 4), 0, 3, 1, 2);
    time->addWidget(Label_Zoom, 1, 0);
    time->addWidget(ZoomVal, 1, 1);
    time->addWidget(UpDownZoom, 1, 2);
    time->addWidget(unit(Label21, 4), 1, 3);
    time->addWidget(unit(CheckBoxZoom, 8), 1, 4);
    // The cursor follows the switch however it changes (the restored
    // settings included).
    connect(CheckBoxZoom, &QCheckBox::toggled, this, [this] { CheckBoxZoomClick(); });
    // Stepping an up-down shows its value in the field at once; the value is
    // checked and applied when the arrow is let go.
    connect(UpDownXValMin, &QSpinBox::valueChanged, this, [this] { XValMinDummyChange(); });
    connect(UpDownXValMax, &QSpinBox::valueChanged, this, [this] { XValMaxDummyChange(); });
    connect(UpDownSPD, &QSpinBox::valueChanged, this, [this] { TimeValDummyChange(); });
    // Here only the text follows. The axis waits for UpDownZoomClick, which comes when the arrow
    // or key is let go.
    connect(UpDownZoom, &QSpinBox::valueChanged, this, [this] { ZoomVal->setText(QString::number(UpDownZoom->value())); });

    QGridLayout *mode = grid();
    Trigger = named(new QCheckBox(QStringLiteral("Use Level Trigger"), controls), QStringLiteral("Trigger"));
    CntMonDisp = label(controls, "CntMonDisp", "Continuous Monitoring");
    CntMonDisp->hide();
    mode->addWidget(Trigger, 0, 0);
    // The trigger box and the continuous caption share a cell too, and the caption starts hidden.
    mode->addWidget(CntMonDisp, 0, 0);
    auto *source = new QHBoxLayout;
    source->setSpacing(4);
    Label_CH = label(controls, "Label_CH", "Source :");
    TrgCHDisp = label(controls, "TrgCHDisp", "CH1");
    Label_Slope = label(controls, "Label_Slope", "Slope :");
    Image6 = named(new QLabel(controls), QStringLiteral("Image6"));
    Image6->setFixedSize(33, 17);
    source->addWidget(Label_CH);
    source->addWidget(TrgCHDisp);
    source->addSpacing(8);
    source->addWidget(Label_Slope);
    source->addWidget(Image6);
    source->addStretch();
    mode->addLayout(source, 1, 0);
    auto *recording = new QHBoxLayout;
    recording->setSpacing(4);
    ProgressBar1 = named(new QProgressBar(controls), QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedSize(60, 18);
    ProgressBar1->hide();
    CntLeftTime = label(controls, "CntLeftTime", "");
    Label_Slash = label(controls, "Label_Slash", "/");
    CntAllTime = label(controls, "CntAllTime", "");
    Label_Left = label(controls, "Label_Left", "Left");
    recording->addWidget(ProgressBar1);
    for (QWidget *w : {static_cast<QWidget *>(CntLeftTime), static_cast<QWidget *>(Label_Slash),
                       static_cast<QWidget *>(CntAllTime), static_cast<QWidget *>(Label_Left)}) {
        recording->addWidget(w);
        w->hide();
    }
    recording->addStretch();
    // The recording row takes the cell of the source row. Its widgets start hidden, so it needs no
    // room until the continuous mode shows them.
    mode->addLayout(recording, 1, 0);
    // The room left goes after the controls.
    row->addStretch(1);

    auto *page = new QGridLayout(tab);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(Chart2, 0, 0);
    page->addWidget(ValuePanel, 0, 1, Qt::AlignTop);
    page->addWidget(controls, 1, 0);
    page->addWidget(buttons, 1, 1, Qt::AlignBottom);
    // Spare room goes to the chart's cell; the value column and the control row keep the size they
    // need.
    page->setRowStretch(0, 1);
    page->setColumnStretch(0, 1);

    // Hidden buffers.
    XValMaxDummy = edit(tab, "XValMaxDummy", "", 10);
    XValMinDummy = edit(tab, "XValMinDummy", "", 10);
    TimeValDummy = edit(tab, "TimeValDummy", "", 10);
    Label1 = label(tab, "Label1", "");
    Edit2 = edit(tab, "Edit2", "", 10);
    for (QWidget *w : std::initializer_list<QWidget *>{XValMaxDummy, XValMinDummy, TimeValDummy, Label1, Edit2})
        w->hide();
}

void TMonitoring::buildSettingTab()
{
    QWidget *tab = TabSheet1;
    auto label = [](QWidget *parent, const char *name, const char *caption, int x, int y) {
        auto *l = named(new QLabel(QString::fromLatin1(caption), parent), QString::fromLatin1(name));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    Label_Unit = label(tab, "Label_Unit", "Unit Chg.", 380, 2);
    Label_Multi = label(tab, "Label_Multi", "Multi.", 440, 2);
    Label_Offset = label(tab, "Label_Offset", "Offset", 510, 2);
    Label_Color = label(tab, "Label_Color", "Color", 580, 2);

    GroupBoxTrg = named(new QGroupBox(QStringLiteral("Trigger Setting"), tab), QStringLiteral("GroupBoxTrg"));
    GroupBoxTrg->setGeometry(4, 270, 360, 70);
    Label_TrgLvl = label(GroupBoxTrg, "Label_TrgLvl", "Level", 8, 22);
    Edit3 = named(new QLineEdit(QStringLiteral("0.00"), GroupBoxTrg), QStringLiteral("Edit3"));
    Edit3->setGeometry(60, 20, 70, 21);
    Edit3Dummy = named(new QLineEdit(GroupBoxTrg), QStringLiteral("Edit3Dummy"));
    Edit3Dummy->hide();
    // Counted in thousandths like the value range: the ends are -500.00 and 500.00, the limits
    // Edit3Exit tests as well.
    TrigLvl = upDown(GroupBoxTrg, QStringLiteral("TrigLvl"), -500000, 500000, 5000, 0);
    TrigLvl->setGeometry(130, 20, 17, 21);
    Label_TrgPos = label(GroupBoxTrg, "Label_TrgPos", "Delay (%)", 170, 22);
    Edit4 = named(new QLineEdit(QStringLiteral("0"), GroupBoxTrg), QStringLiteral("Edit4"));
    Edit4->setGeometry(240, 20, 50, 21);
    TrigPos = upDown(GroupBoxTrg, QStringLiteral("TrigPos"), 0, 100, 5, 0);
    TrigPos->setGeometry(290, 20, 17, 21);

    Edit1 = named(new QLineEdit(tab), QStringLiteral("Edit1"));
    Edit1->hide();
    UpDown1 = upDown(tab, QStringLiteral("UpDown1"), 0, 1251, 1, 0);
    UpDown1->hide();
    Label2 = label(tab, "Label2", "", 0, 0);
    Label2->hide();

    // editingFinished comes on Enter and again when the focus leaves, so these checks must stand
    // being run twice on the same text. The last four fields belong to the display tab, which
    // therefore has to be built before this one.
    connect(Edit3, &QLineEdit::editingFinished, this, [this] { Edit3Exit(); });
    connect(Edit4, &QLineEdit::editingFinished, this, [this] { Edit4Exit(); });
    connect(TimeVal, &QLineEdit::editingFinished, this, [this] { TimeValExit(); });
    connect(ZoomVal, &QLineEdit::editingFinished, this, [this] { ZoomValExit(); });
    connect(XValMin, &QLineEdit::editingFinished, this, [this] { XValMinExit(); });
    connect(XValMax, &QLineEdit::editingFinished, this, [this] { XValMaxExit(); });
}

void TMonitoring::buildChannelRows()
{
    for (int i = 0; i < 10; ++i) {
        const int y = 20 + 24 * i;
        const QString n = QString::number(i + 1);

        ArySeries[i] = new QLineSeries;
        ArySeries[i]->setName(QStringLiteral("CH") + n);
        // A series has to be in the chart before an axis can be attached to it.
        Chart->addSeries(ArySeries[i]);
        ArySeries[i]->attachAxis(BottomAxis);
        ArySeries[i]->attachAxis(LeftAxis);

        AryCheckBox[i] = named(new QCheckBox(QStringLiteral("CH") + n, TabSheet1), QStringLiteral("AryCheckBox") + n);
        AryCheckBox[i]->setGeometry(4, y + 2, 55, 17);
        // Every change of state counts, a click's as well as a screen
        // reader's or the program's own.
        connect(AryCheckBox[i], &QCheckBox::toggled, this, [this] { AryCheckBoxClick(); });

        AryMonName[i] = named(new QComboBox(TabSheet1), QStringLiteral("AryMonName") + n);
        AryMonName[i]->setGeometry(60, y, Label_Unit->x() - 65, 21);
        // activated comes from a choice by the user and not from setCurrentIndex, which is why
        // LoadMonitorSettings calls AryMonNameChange itself.
        connect(AryMonName[i], &QComboBox::activated, this, [this, i] { AryMonNameChange(i); });

        AryDisp[i] = named(new QCheckBox(TabSheet1), QStringLiteral("AryDisp") + n);
        AryDisp[i]->move(Label_Unit->x() + Label_Unit->width() / 2, y);
        connect(AryDisp[i], &QCheckBox::toggled, this, [this, i] { AryDispClick(i); });

        AryTCMax[i] = named(new QLineEdit(QStringLiteral("1"), TabSheet1), QStringLiteral("AryTCMax") + n);
        AryTCMax[i]->setGeometry(Label_Multi->x(), y, 41, 21);
        connect(AryTCMax[i], &QLineEdit::editingFinished, this, [this, i] { AryTCMaxExit(i); });
        // Positions are hundredths of the multiplier: 1 to 10000 stands for 0.01 to 100.00, and
        // 100 is a multiplier of 1.
        AryUpDown[i] = upDown(TabSheet1, QStringLiteral("AryUpDown") + n, 1, 10000, 1, 100);
        AryUpDown[i]->setGeometry(AryTCMax[i]->geometry().right() + 1, y, 17, 21);
        // valueChanged also comes when the program sets the value. Code that only brings the
        // stepper in line with its field blocks the signal, or the handler would rewrite the field
        // and redraw the trace.
        connect(AryUpDown[i], &QSpinBox::valueChanged, this, [this, i](int p) { AryUpDownChangingEx(i, p); });

        AryPlus[i] = named(new QLineEdit(TabSheet1), QStringLiteral("AryPlus") + n);
        AryPlus[i]->setGeometry(Label_Offset->x(), y, 41, 21);
        connect(AryPlus[i], &QLineEdit::editingFinished, this, [this, i] { AryPlusExit(i); });
        AryOUpDown[i] = upDown(TabSheet1, QStringLiteral("AryOUpDown") + n, -500, 500, 1, 0);
        AryOUpDown[i]->setGeometry(AryPlus[i]->geometry().right() + 1, y, 17, 21);
        connect(AryOUpDown[i], &QSpinBox::valueChanged, this, [this, i](int p) { AryOUpDownChangingEx(i, p); });

        AryColor[i] = named(new QFrame(TabSheet1), QStringLiteral("AryColor") + n);
        AryColor[i]->setGeometry(Label_Color->x(), y, 45, 17);
        AryColor[i]->setAutoFillBackground(true);
        // A label laid exactly over the colour frame. eventFilter recognises a double click on it
        // and opens the colour choice for its channel.
        AryMonCHSet[i] = named(new QLabel(TabSheet1), QStringLiteral("AryMonCHSet") + n);
        AryMonCHSet[i]->setGeometry(AryColor[i]->geometry());
        AryMonCHSet[i]->installEventFilter(this);

        AryTrgCH[i] = named(new QLabel(QStringLiteral("CH") + n, ValuePanel), QStringLiteral("AryTrgCH") + n);
        AryValue[i] = named(new QLineEdit(ValuePanel), QStringLiteral("AryValue") + n);
        AryValue[i]->setReadOnly(true);
        QFont bold = AryValue[i]->font();
        bold.setBold(true);
        AryValue[i]->setFont(bold);
        AryUnit[i] = named(new QLabel(QStringLiteral("(-)"), ValuePanel), QStringLiteral("AryUnit") + n);

        AryTrigBuff[i] = named(new QPlainTextEdit(this), QStringLiteral("AryTrigBuff") + n);
        AryTrigBuff[i]->setGeometry(70 + 55 * i, 20, 55, 20);
        AryTrigBuff[i]->hide();

        for (QObject *o : std::initializer_list<QObject *>{AryCheckBox[i], AryMonName[i], AryDisp[i], AryTCMax[i],
                                                            AryUpDown[i], AryPlus[i], AryOUpDown[i], AryColor[i],
                                                            AryMonCHSet[i], AryTrgCH[i], AryValue[i], AryUnit[i]})
            o->setProperty("Tag", i);
    }
}

// A check box emits toggled only when its state really changes. Calling the handler directly in
// the other case makes it run once either way, provided the handler is the one connected to that
// signal.
void SetCheckedAndHandle(QCheckBox *box, bool on, const std::function<void()> &handler)
{
    if (box->isChecked() == on)
        handler();
    else
        box->setChecked(on);
}

// --- Creation, show, activation ------------------------------------------

void TMonitoring::FormCreate()
{
    // After an aborted startup nothing is loaded, and m_created is not set by this call.
    if (App.StartupAbort)
        return;
    // The window goes directly below the main frame and takes its width, which is also the least
    // width it can be given.
    if (Hooks.MainFrame) {
        const QRect main = Hooks.MainFrame();
        move(main.left(), main.bottom() + 1);
        resize(main.width(), height());
        setMinimumSize(main.width(), height());
    }
    // Comes before the catalogue is loaded, because LoadMonitorItemList puts CaptionBase, set in
    // here, into the window title.
    ApplyMonitorLanguage();

    QFont italic = Label_Wait->font();
    italic.setItalic(true);
    Label_Wait->setFont(italic);
    Label_Alarm->setStyleSheet(QStringLiteral("color: red"));
    Label_Trip->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    QFont bold = CntMonDisp->font();
    bold.setBold(true);
    CntMonDisp->setFont(bold);

    // Done before LoadMonitorSettings opens the same file, so that with the keep option off the
    // values of this section do not come back.
    if (!QVLOption.MonKeep.Checked())
        IniFile(App.ProgramIniPath).eraseSection(kSection);

    // The stored settings name items by their index in the lists filled here, so this has to come
    // first.
    LoadMonitorItemList();
    // The trigger box's handler runs on its toggled signal from here on,
    // the restored settings included.
    if (!m_created)
        InstallTriggerControls();
    // Without a catalogue there is no item a setting could select, so the settings are left alone.
    if (MonItemsAvailable) {
        LoadMonitorSettings();
        IdleValueText = QStringLiteral("0");
        MarkerHalfHeight = 7;
    }
    // Runs after MarkerHalfHeight is set, since it places the trigger marker with it.
    Chart2Resize();
    TrigMak->hide();
    Label_Err->hide();
    Label_ErrNo->hide();
    PointsTaken = 0;
    Label1->hide();
    Edit2->hide();
    // The page holds the raw sample texts the window works from; it stays out of the user's sight.
    PageControl1->setTabVisible(2, false);
    PageControl1->setCurrentWidget(TabSheet2);
    // Set last: from here on tab changes and activations are acted on.
    m_created = true;
}

void TMonitoring::FormShow()
{
    // The menu entry is off while the window is open; FormClose switches it on again.
    if (Hooks.SetMonitorMenuEnabled)
        Hooks.SetMonitorMenuEnabled(false);
    InvalidInput = false;
    PendingRun = false;
    PendingStop = false;
}

void TMonitoring::FormActivate()
{
    // Colours and options are read again at every activation, so a change made in the options
    // dialog shows as soon as the window is active again.
    const QColor back = BgrToColor(QVLOption.MonCB);
    Chart->setBackgroundBrush(back);
    for (QLineEdit *v : AryValue)
        v->setStyleSheet(QStringLiteral("background: %1").arg(back.name()));
    Label_Wait->setStyleSheet(QStringLiteral("color: %1").arg(BgrToColor(QVLOption.WaitMsgC).name()));
    const QString timeColour = QStringLiteral("color: %1").arg(BgrToColor(QVLOption.CTimeC).name());
    Label_TimeVal->setStyleSheet(timeColour);
    Label_TimeUnit2->setStyleSheet(timeColour);
    const QString errColour = QStringLiteral("color: %1").arg(BgrToColor(QVLOption.CErrC).name());
    Label_Err->setStyleSheet(errColour);
    Label_ErrNo->setStyleSheet(errColour);
    BitLevel = QVLOption.TBValSet.Position;

    // Three cases: a busy line puts the link check off, an idle one is measured now, and a running
    // recording keeps the port to itself. The layout below is set in all three.
    if (!Monitor.MonitorRunning && (exchangeOnTheLine() || SharedActions::instance().commandsHeld())) {
        // Another window's exchange drains the line, or its drive operation
        // (a transfer, the Key Pad) runs, and lets this activation run
        // meanwhile: the port is that exchange's or that operation's until
        // it ends. The check comes once the line is free.
        QTimer::singleShot(kCheckAfterDrainMs, this, [this] {
            // A run may have started in the meantime, and the port is then its own. Otherwise
            // FormActivate tests the line again and puts itself off once more while it is still
            // busy.
            if (!Monitor.MonitorRunning)
                FormActivate();
        });
    } else if (!Monitor.MonitorRunning) {
        // A box the link check shows activates the window again when it
        // closes: that activation is not a new one.
        m_checking = true;
        // MeasureReadTime decides whether Start is enabled and how short the read period may be.
        UpdateCurrentVoltageBase();
        MeasureReadTime();
        SetupAlarmTripItems();
        // A port the steps above left open is closed, so that an idle window does not hold it.
        if (Link.CommPortOpen)
            CloseCommPort();
        m_checking = false;
    }
    const bool drive = QVLOption.MonInvDrive.Checked() && QVLOption.MonInvDrive.Enabled;
    InvRun->setEnabled(drive);
    InvStop->setEnabled(drive);
    if (QVLOption.CntMon.Checked()) {
        SetContinuousLayout();
    } else {
        SetNormalLayout();
    }
    // The marker is placed from the texts of the range and level fields, whichever layout was
    // chosen.
    PlaceTriggerMarker();
}

void TMonitoring::SetNormalLayout()
{
    Trigger->show();
    const QRectF plot = Chart->plotArea();
    // The source and slope displays are brought up only for a trigger in use.
    if (Trigger->isChecked()) {
        // A level above the upper end gives a position higher than half a marker above the plot,
        // and such a marker stays hidden.
        TrigMak->setVisible(TrigMak->y() >= plot.top() - MarkerHalfHeight);
        for (QWidget *w : {static_cast<QWidget *>(Label_CH), static_cast<QWidget *>(TrgCHDisp),
                           static_cast<QWidget *>(Label_Slope), static_cast<QWidget *>(Image6)})
            w->show();
    }
    CntMonDisp->hide();
    ContTimeVal->hide();
    TimeVal->show();
    // During a run the controls the run locked stay as they are.
    if (!Monitor.MonitorRunning)
        EnableLayoutControls();
    for (QWidget *w : {static_cast<QWidget *>(ProgressBar1), static_cast<QWidget *>(Label_Left),
                       static_cast<QWidget *>(Label_Slash), static_cast<QWidget *>(CntLeftTime),
                       static_cast<QWidget *>(CntAllTime)})
        w->hide();
    // The time per division comes from TimeVal or ContTimeVal depending on the mode, so the labels
    // are worked out again after a change of layout.
    BuildTimeAxisLabels();
}

void TMonitoring::EnableLayoutControls()
{
    // Depends on the option itself, so a caller need not know which layout is showing.
    const bool normal = !QVLOption.CntMon.Checked();
    UpDownSPD->setEnabled(normal);
    MonFileOpen->setEnabled(normal);
}

void TMonitoring::PlaceTriggerMarker()
{
    // The field texts are used and not the axis; a text that is no number counts as 0. The marker
    // moves in height only and keeps its column.
    const float hi = ParseDecimal(XValMax->text());
    const float lo = ParseDecimal(XValMin->text());
    const int top = MarkerTopFor(hi, lo, ParseDecimal(Edit3->text()), PlotTop, PlotBottom, MarkerHalfHeight);
    TrigMak->move(TrigMak->x(), top);
}

bool TMonitoring::FormCloseQuery()
{
    // A running recording refuses the close before a field is looked at.
    if (Monitor.MonitorRunning)
        return false;
    bool allow = true;
    // Every field is checked even after one has failed. An accepted field sets InvalidInput back
    // to false, so the result is gathered in allow: with a bad multiplier in CH2 and a good one in
    // CH3 the flag reads false after CH3, while allow stays false.
    TimeValExit();
    allow = allow && !InvalidInput;
    for (int i = 0; i < 10; ++i) {
        AryTCMaxExit(i);
        allow = allow && !InvalidInput;
    }
    for (int i = 0; i < 10; ++i) {
        AryPlusExit(i);
        allow = allow && !InvalidInput;
    }
    // A failed check anywhere refuses; the flag tells the window's other
    // checks that a field still holds a bad value.
    InvalidInput = !allow;
    // The port is released whether or not the window may close.
    ReleaseCommPort();
    return allow;
}

void TMonitoring::FormClose()
{
    // The flag goes through to WriteMonitorSettings; closing passes false where FormDeactivate
    // passes true.
    SaveMonitorSettings(false);
    if (Hooks.SetMonitorMenuEnabled)
        Hooks.SetMonitorMenuEnabled(true);
}

void TMonitoring::FormDeactivate()
{
    SaveMonitorSettings(true);
}

void TMonitoring::PageControl1Change()
{
    // While a run samples, the focus rests on the tab control and not on a field or button of the
    // page.
    if (Monitor.MonitorRunning) {
        PageControl1->setFocus();
        return;
    }
    if (PageControl1->currentWidget() == TabSheet2) {
        // A disabled or hidden button cannot take the focus, so Start is tried, then Stop, and the
        // range field is what remains.
        for (QWidget *w : {static_cast<QWidget *>(MonStart), static_cast<QWidget *>(MonStop)}) {
            if (w->isEnabled() && w->isVisible()) {
                w->setFocus();
                return;
            }
        }
        XValMax->setFocus();
    } else if (PageControl1->currentWidget() == TabSheet1) {
        // The item list is disabled while CH1 is not in use; its check box is then the first
        // control that can act.
        if (AryMonName[0]->isEnabled())
            AryMonName[0]->setFocus();
        else
            AryCheckBox[0]->setFocus();
    }
}

bool TMonitoring::FormKeyDown(int key)
{
    if (!Monitor.MonitorRunning)
        return false;
    // True means the key is swallowed. During a run these keys must not open a menu or start a
    // command.
    return key == Qt::Key_Alt || key == Qt::Key_F10 || key == Qt::Key_F2 || key == Qt::Key_F3;
}

void TMonitoring::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // A spontaneous show event comes from the window system, for instance when the window is
    // restored from the task bar. Only a show made by the program resets the run requests.
    if (!e->spontaneous())
        FormShow();
}

void TMonitoring::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

void TMonitoring::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !m_created || m_checking)
        return;
    // A window that loses activation because it is closing is no longer visible, and FormClose has
    // already saved its settings.
    if (isActiveWindow())
        FormActivate();
    else if (isVisible())
        FormDeactivate();
}

void TMonitoring::keyPressEvent(QKeyEvent *e)
{
    // Accepting the event keeps the key from travelling on to the parent.
    if (FormKeyDown(e->key())) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_F1 && Hooks.ShowHelp) {
        Hooks.ShowHelp();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool TMonitoring::eventFilter(QObject *watched, QEvent *e)
{
    // The filter sits on the child widgets and sees their events first. Returning true consumes an
    // event, falling through lets the widget handle it too.
    if (e->type() == QEvent::MouseButtonDblClick) {
        for (int i = 0; i < 10; ++i) {
            if (watched == AryMonCHSet[i]) {
                AryMonCHSetDblClick(i);
                return true;
            }
        }
    }
    // Not consumed: the chart view needs its own resize event to lay out the scene.
    if (Chart2 && watched == Chart2 && e->type() == QEvent::Resize)
        Chart2Resize();
    // The second of two quick clicks comes as a double click: for the zoom
    // and the pan it is a click like the first.
    const bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    // Mouse events of a chart view arrive at its viewport, so that is the object to compare with.
    if (press && Chart2 && watched == Chart2->viewport()) {
        // While a run samples, the chart's own mouse handling rests.
        if (Monitor.MonitorRunning)
            return true;
        const auto *m = static_cast<QMouseEvent *>(e);
        // With the zoom on, any button zooms, and neither panning nor a readout is possible.
        if (CheckBoxZoom->isChecked() && CheckBoxZoom->isEnabled()) {
            Chart2ClickBackground(m->button() == Qt::RightButton, m->position().x());
            return true;
        }
        // The pan remembers the pointer and both axis ends at the press. Later moves are worked
        // out from this start and not from the move before, so rounding does not add up.
        if (m->button() == Qt::RightButton) {
            m_panning = true;
            m_panStartX = m->position().x();
            m_panMin = BottomAxis->min();
            m_panMax = BottomAxis->max();
            return true;
        }
        if (m->button() == Qt::LeftButton && e->type() == QEvent::MouseButtonPress) {
            // The position goes from the view to the scene and then to the chart, the system in
            // which the series points are compared below.
            const QPointF at = Chart->mapFromScene(Chart2->mapToScene(m->position().toPoint()));
            for (int c = 0; c < 10; ++c) {
                if (!AryCheckBox[c]->isChecked() || !ArySeries[c]->isVisible() || ArySeries[c]->count() == 0)
                    continue;
                // The point nearest in x is taken first and then has to lie within 4 pixels in
                // both directions. The first channel with such a point wins, so where traces
                // cross, the lower channel number is reported.
                const int i = FindNearestPoint(at.x(), c);
                if (i < 0)
                    continue;
                const QPointF p = Chart->mapToPosition(ArySeries[c]->at(i), ArySeries[c]);
                if (std::abs(p.y() - at.y()) <= 4 && std::abs(p.x() - at.x()) <= 4) {
                    Chart2ClickSeries(c, i);
                    return true;
                }
            }
            // A click that hits no trace can still be one on the time axis, which Chart2MouseDown
            // tests.
            Chart2MouseDown(m->button(), at);
            return true;
        }
    }
    if (e->type() == QEvent::MouseMove && m_panning && Chart2 && watched == Chart2->viewport()) {
        const auto *m = static_cast<QMouseEvent *>(e);
        const double width = Chart->plotArea().width();
        if (width > 0) {
            // Dragging 50 pixels to the left on a plot 500 wide, with 100 points in view, moves
            // the view 10 points later.
            const double delta = (m_panStartX - m->position().x()) / width * (m_panMax - m_panMin);
            // A step that would leave the recording is dropped and the view stays at the last
            // allowed place.
            if (Chart2AllowScroll(m_panMin + delta, m_panMax + delta))
                BottomAxis->setRange(m_panMin + delta, m_panMax + delta);
        }
        return true;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        if (m_panning && Chart2 && watched == Chart2->viewport()) {
            m_panning = false;
            return true;
        }
        // The value stepped to is checked and applied once, at the release. The event is not
        // consumed, because the spin box needs it to end its own repetition.
        if (watched == UpDownXValMin)
            XValMinExit();
        else if (watched == UpDownXValMax)
            XValMaxExit();
        else if (watched == UpDownSPD)
            UpDownSPDClick();
        else if (watched == UpDownZoom)
            UpDownZoomClick();
    }
    // The same for the keyboard. A held key sends releases between its repeats, and those are
    // skipped, so the value is applied when the key is really let go.
    if (e->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(e)->isAutoRepeat()) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            if (watched == UpDownXValMin)
                XValMinExit();
            else if (watched == UpDownXValMax)
                XValMaxExit();
            else if (watched == UpDownSPD)
                UpDownSPDClick();
            else if (watched == UpDownZoom)
                UpDownZoomClick();
        }
    }
    // This stops the keys at the child widgets; keyPressEvent does the same for keys that reach
    // the window itself.
    if (e->type() == QEvent::KeyPress && Monitor.MonitorRunning &&
        FormKeyDown(static_cast<QKeyEvent *>(e)->key()))
        return true;
    return QWidget::eventFilter(watched, e);
}

// --- Texts, catalogue, settings -------------------------------------------

void TMonitoring::ApplyMonitorLanguage()
{
    // Kept apart from the title, so that LoadMonitorItemList can put the plain caption back.
    CaptionBase = text("Form", "Monitoring");
    setWindowTitle(CaptionBase);
    OpenDialog1.filter = text("OpenFile1", "Monitor Datas(*.mon)|*.mon");
    SaveDialog1.filter = text("SaveFile1", "Monitor Datas(*.mon)|*.mon|Monitor Datas(*.csv)|*.csv|Monitor "
                                           "Picture(*.bmp)|*.bmp|Monitor Picture(*.jpg)|*.jpg");
    SaveDialog2.filter = text("SaveFile2", "Monitor Datas(*.csv)|*.csv");
    SaveDialog3.filter = text("SaveFile3", "Monitor Picture(*.bmp)|*.bmp");
    OpenDialog1.title = LangText(QStringLiteral("Main"), QStringLiteral("ToolB3"), QStringLiteral("Open"));
    const QString saveTitle = LangText(QStringLiteral("Main"), QStringLiteral("ToolB5"), QStringLiteral("Save As"));
    SaveDialog1.title = saveTitle;
    SaveDialog2.title = saveTitle;
    SaveDialog3.title = saveTitle;

    PageControl1->setTabText(0, text("Tab2", "Display"));
    Label_Trg->setText(text("Label11", "Trigger"));
    Label_Monitor->setText(text("Label12", "Value"));
    Label_Min->setText(text("Label25", "Min."));
    Label_Max->setText(text("Label21", "Max."));
    Label_Time->setText(text("Label22", "Time"));
    Label_TimeUnit->setText(text("Label23", "(s/div)"));
    Label_TimeUnit2->setText(Label_TimeUnit->text());
    Label_Zoom->setText(text("Label24", "Zoom"));
    CheckBoxZoom->setText(text("Check3", "Zoom"));
    Trigger->setText(text("Check4", "Use Level Trigger"));
    CntMonDisp->setText(text("Label41", "Continuous Monitoring"));
    Label_CH->setText(text("Label42", "Sourse"));
    Label_Slope->setText(text("Label43", "Slope"));
    Label_Left->setText(text("Label44", "Left"));
    MonStart->setText(text("Button1", "Start"));
    MonStop->setText(text("Button2", "Stop"));
    MonFileOpen->setText(text("Button3", "Open"));
    MonFile->setText(text("Button4", "Save As"));
    MonPrint->setText(text("Button5", "Print"));
    FreeMemo->setText(text("Button6", "Free Memo"));
    PageControl1->setTabText(1, text("Tab1", "Setting"));
    Label_Unit->setText(text("Label61", "Unit Chg."));
    Label_Multi->setText(text("Label62", "Multi."));
    Label_Offset->setText(text("Label63", "Offset"));
    Label_Color->setText(text("Label64", "Color"));
    GroupBoxTrg->setTitle(text("Group7", "Trigger Setting"));
    Label_TrgLvl->setText(text("Label71", "Level"));
    Label_TrgPos->setText(text("Label72", "Delay (%)"));
    // A new list starts at its first entry; LoadMonitorSettings restores the stored choice
    // afterwards.
    TrigSlope.Items = {text("Item71", "Up"), text("Item72", "Down"), text("Item73", "Both")};
    TrigSlope.ItemIndex = 0;
    Label_TrgSourse = text("Label81", "Trigger Sourse");
    Label_TrgSlope = text("Label82", "Trigger Slope");
    Label_Buff = text("LabelA", "Passed Time");

    // The first column has no channel and gets an empty heading, which keeps CH1 above column 1.
    QStringList heads{QString()};
    for (int c = 1; c <= 10; ++c)
        heads.append(QStringLiteral("CH%1").arg(c));
    ArySeriesBaseGrid->setHorizontalHeaderLabels(heads);
    // The new texts have other widths, so what is laid out around them is placed again.
    placeValueColumn();
    placeChartLabels();
}

void TMonitoring::LoadMonitorItemList()
{
    WaitCursor wait;
    setWindowTitle(CaptionBase);
    // Traces and values belong to the items of the previous catalogue and go before the lists
    // change.
    for (int i = 0; i < 10; ++i) {
        ArySeries[i]->clear();
        AryValue[i]->setText(QStringLiteral("0"));
    }
    BottomAxis->setRange(0, 100);
    // The zoom and the pan take VisibleEnd as the right end of what can be viewed, so it starts
    // equal to the axis.
    VisibleEnd = static_cast<int>(BottomAxis->max());

    AryMonNo.clear();
    for (QComboBox *box : AryMonName)
        box->clear();

    const IniFile info(App.TypeInfoIniPath);
    const QString &typeForm = Model.CurrentInverter.TypeForm;
    const MonitorCatalogue cat = ReadMonitorCatalogue(info, typeForm, App.LanguageCode);
    AryMonNo = cat.AryMonNo;
    MonItemCount = static_cast<int>(AryMonNo.size());
    // Without items the monitoring commands are switched off. MonItemsAvailable tells FormCreate
    // and LoadMonitorSettings to leave the settings alone.
    if (MonItemCount == 0) {
        showMessage(Msg(8), Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
        if (Hooks.SetMonitorCommandsEnabled)
            Hooks.SetMonitorCommandsEnabled(false);
        MonItemsAvailable = false;
        ItemAvailable.clear();
        return;
    }
    if (Hooks.SetMonitorCommandsEnabled)
        Hooks.SetMonitorCommandsEnabled(true);
    MonItemsAvailable = true;
    ItemAvailable = cat.Available;
    for (QComboBox *box : AryMonName) {
        box->addItems(cat.Captions);
        // Filling an empty combo box selects its first entry by itself; -1 takes that back until
        // an item is chosen.
        box->setCurrentIndex(-1);
        // An item the drive type's table cannot read is listed but not offered.
        for (int k = 0; k < cat.Available.size(); ++k) {
            // The role just below UserRole holds the item flags in the combo box's standard model.
            // Setting them to 0 leaves the entry visible but neither enabled nor selectable.
            if (!cat.Available[k])
                box->setItemData(k, 0, Qt::UserRole - 1);
        }
    }

    UnitBuff0 = cat.UnitBuff0;
    for (int i = 0; i < 10; ++i) {
        AryDisp[i]->setEnabled(cat.HasUnitSection);
        AryUnit[i]->setEnabled(cat.HasUnitSection);
    }
    // Both lists go by the item's index: UnitBuff1 is shown while the unit switch is off,
    // UnitBuff2 while it is on.
    UnitBuff1 = cat.UnitBuff1;
    UnitBuff2 = cat.UnitBuff2;
    // The width of the unit column follows from the lists just taken over.
    placeValueColumn();

    fc91BuffNo = cat.fc91BuffNo;
    fc91Buff = cat.fc91Buff;
    // With no alarm names in the catalogue the option has nothing to show and is disabled; the
    // trip options below depend on the trip codes in the same way.
    if (fc91BuffNo.isEmpty())
        QVLOption.MonAlrmDisp.Enabled = false;
    fc90BuffNo = cat.fc90BuffNo;
    fc90Buff = cat.fc90Buff;
    TripCodeCount = static_cast<int>(fc90BuffNo.size());
    if (TripCodeCount == 0) {
        QVLOption.MonTripDisp.Enabled = false;
        QVLOption.MonTripDataDisp.Enabled = false;
    }

    SetChartLabel(Label_Alarm, QString());
    SetChartLabel(Label_Trip, QString());
    Tripped = false;
    FA11Index = FindParameterIndex(QStringLiteral("FA11"));
    FA10Index = FindParameterIndex(QStringLiteral("FA10"));
    SetChartLabel(Label_TimeVal, QString());
    // Zero means that no recording is on the chart. Time base and mode are then taken from the
    // fields and the options.
    RecordingTimeBase = 0;
    RecordingContinuous = false;
    Label_Wait->hide();
    SetChartLabel(Label_ErrNo, QStringLiteral("0"));
    m_errors = 0;
}

void TMonitoring::LoadMonitorSettings()
{
    // An empty catalogue leaves every index in the settings without a meaning.
    if (!MonItemsAvailable)
        return;
    WaitCursor wait;
    IniFile ini(App.ProgramIniPath);
    bool erased = false;
    const MonitorSettings s =
        ReadMonitorSettings(ini, Model.CurrentInverter.TypeForm, Model.CurrentInverter.CpuVer, &erased);
    if (erased)
        Memo1.clear();

    for (int i = 0; i < 10; ++i) {
        // The stored index may come from a longer catalogue; one outside the list falls back to
        // the first item.
        int item = s.Item[i];
        if (item < 0 || item >= AryMonName[i]->count())
            item = 0;
        AryMonName[i]->setCurrentIndex(item);
        AryMonNameChange(i);
    }
    for (int i = 0; i < 10; ++i) {
        // Restored after the items, since AryMonNameChange can itself switch the unit off.
        SetCheckedAndHandle(AryDisp[i], s.Unit[i], [this, i] { AryDispClick(i); });
    }
    for (int i = 0; i < 10; ++i) {
        // setText does not emit editingFinished, so the check is called by hand. It also brings
        // the stepper and MonMulti in line with the text.
        AryTCMax[i]->setText(s.Bi[i]);
        AryTCMaxExit(i);
    }
    for (int i = 0; i < 10; ++i) {
        AryPlus[i]->setText(s.Plus[i]);
        AryPlusExit(i);
    }
    for (int i = 0; i < 10; ++i)
        SetChannelColor(i, s.MonCh[i]);
    ContTimeVal->setText(QStringLiteral("0.0"));
    // The time comes before the channel selection, because AryCheckBoxClick raises it when the
    // selected channels need longer.
    TimeVal->setText(s.Time);
    TimeValExit();
    ZoomVal->setText(s.Scope);
    ZoomValExit();
    for (int i = 0; i < 10; ++i)
        SetChannelChecked(i, s.Select[i]);
    // The ten boxes were set with their signals blocked; this one call then counts the complete
    // selection, not ten partial ones.
    AryCheckBoxClick();
    // Both texts go in before either is checked, as each end is compared with the other field. A
    // new minimum of 200 tested against an old maximum of 100 would be refused.
    XValMin->setText(s.Min);
    XValMax->setText(s.Max);
    XValMinExit();
    XValMaxExit();
    {
        // Without the blockers the change of limits and values would write back into the fields.
        // The limits come first, so that the values are not cut by the old ones.
        const QSignalBlocker b1(UpDownXValMin), b2(UpDownXValMax);
        const double lo = ParseDecimal(XValMin->text()) * 1000.0;
        const double hi = ParseDecimal(XValMax->text()) * 1000.0;
        UpDownXValMin->setMaximum(static_cast<int>(std::trunc(hi)));
        UpDownXValMax->setMinimum(static_cast<int>(std::trunc(lo)));
        UpDownXValMin->setValue(static_cast<int>(std::trunc(lo)));
        UpDownXValMax->setValue(static_cast<int>(std::trunc(hi)));
    }
    // The restored zoom switch and trigger show as when set by hand.
    SetCheckedAndHandle(CheckBoxZoom, s.Zoom, [this] { CheckBoxZoomClick(); });
    // -1 stands for no choice when the stored index is outside the list.
    TrigCh.ItemIndex = s.TrigCh >= 0 && s.TrigCh < TrigCh.Items.size() ? s.TrigCh : -1;
    TrigSlope.ItemIndex = s.TrigSlope >= 0 && s.TrigSlope < TrigSlope.Items.size() ? s.TrigSlope : -1;
    TrigSlopeChange();
    Edit3->setText(s.TrigLv);
    Edit3Exit();
    Edit4->setText(s.TrigPos);
    Edit4Exit();
    // Comes after channel, slope, level and delay, so its handler finds them in place.
    SetCheckedAndHandle(Trigger, s.Trig, [this] { TriggerClick(); });
    // The eleventh entry belongs to no channel: Chart2ClickSeries copies the multiplier of the
    // clicked trace into it.
    MonMulti[10] = 1.0f;
}

MonitorSettings TMonitoring::CurrentSettings() const
{
    MonitorSettings s;
    for (int i = 0; i < 10; ++i) {
        s.Select[i] = AryCheckBox[i]->isChecked();
        s.Item[i] = AryMonName[i]->currentIndex();
        s.Unit[i] = AryDisp[i]->isChecked();
        // Fields are saved as text, so that on loading they pass through the same checks as typed
        // input.
        s.Bi[i] = AryTCMax[i]->text();
        s.Plus[i] = AryPlus[i]->text();
        s.MonCh[i] = m_swatch[i];
    }
    s.Time = TimeVal->text();
    s.Scope = ZoomVal->text();
    s.Min = XValMin->text();
    s.Max = XValMax->text();
    s.Zoom = CheckBoxZoom->isChecked();
    s.Trig = Trigger->isChecked();
    s.TrigCh = TrigCh.ItemIndex;
    s.TrigSlope = TrigSlope.ItemIndex;
    s.TrigLv = Edit3->text();
    s.TrigPos = Edit4->text();
    return s;
}

void TMonitoring::SaveMonitorSettings(bool withScope)
{
    IniFile ini(App.ProgramIniPath);
    const inverter &inv = Model.CurrentInverter;
    WriteMonitorSettings(ini, CurrentSettings(), inv.TypeForm, inv.CapaForm, inv.CpuVer, withScope);
}

// --- Reads and scaling ---------------------------------------------------

QString TMonitoring::ReadMonitorItem(int i)
{
    QString t;
    // The success flag is dropped here; after a failed read the caller learns of it from
    // Link.CommError.
    ReadMonitorItemText(MonSelect[i], &t);
    return t;
}

void TMonitoring::showError(int count)
{
    Label_Err->show();
    Label_ErrNo->show();
    SetChartLabel(Label_ErrNo, QString::number(count));
}

void TMonitoring::ShowAlarmWord()
{
    QString text;
    // Entry 10 is the alarm word and entry 11, read in ShowTripCode, the trip code; the ten
    // channels come before them.
    if (!ReadAlarmWord(MonSelect[10], fc91Buff, &text)) {
        // A failed read says nothing about the alarms: the display stays.
        showError(++m_errors);
        return;
    }
    SetChartLabel(Label_Alarm, text);
}

void TMonitoring::ShowTripCode()
{
    QString text;
    bool tripped = false;
    if (!ReadTripCode(MonSelect[11], fc90BuffNo, fc90Buff, Msg(127), &text, &tripped)) {
        showError(++m_errors);
        return;
    }
    showTrip(text, tripped);
}

void TMonitoring::showTrip(const QString &text, bool tripped)
{
    // A later read without a trip does not take Tripped back here; loading the item list clears
    // it. The run is asked to stop only when TripDatas is set.
    if (tripped) {
        Tripped = true;
        if (TripDatas)
            StopRequest = true;
    }
    SetChartLabel(Label_Trip, text);
}

double TMonitoring::ConvertMonitorUnit(int i, double x) const
{
    double factor = 0;
    parseTypedNumber(QVLOption.Edit9, &factor);
    // The unit switch counts only while its channel is checked.
    const bool unitChange = AryCheckBox[i]->isChecked() && AryDisp[i]->isChecked();
    return ConvertMonitorValue(x, QVLOption.FreeUnitMon.Checked(), factor, unitChange, unitOnText(i),
                               Monitor.CurrentBase, Monitor.VoltageBase);
}

QString TMonitoring::FormatMonitorValue(int k, double x) const
{
    // Row 0 of the table is not an item, hence k + 1. Without a table the text is empty and the
    // value gets no decimals.
    const QString mul = Model.Parameters ? Model.Parameters->ParaDat.Cells(PD::Mul, k + 1) : QString();
    return qvl::FormatMonitorValue(mul, x);
}

void TMonitoring::UpdateCurrentVoltageBase()
{
    // The qualifier picks the free function; without it the method would call itself.
    qvl::UpdateCurrentVoltageBase();
    LinkOk = Monitor.LinkOk;
}

void TMonitoring::MeasureReadTime()
{
    // The result is kept in the window and in the shared Monitor state, and Start follows it at
    // once.
    LinkOk = CheckCommunication();
    Monitor.LinkOk = LinkOk;
    MonStart->setEnabled(LinkOk);
    const ReadTimeMeasure m =
        MeasureItemReadTime(LinkOk, MonSelect[1], QVLOption.ComChkTimes.Position, RSset.CommSpeed);
    ReadTime = m.readTime;
    // CountChannels multiplies this period by the number of sampled items, so a slow link
    // lengthens the shortest time base.
    MinReadPeriod = MinReadPeriodFor(ReadTime, QVLOption.ComSpMarg.Position);
    // The branch clears the mark for every other outcome, the one without a link included.
    if (m.source != ReadTimeMeasure::NoReadSucceeded) {
        m_noReadSaid = false;
    } else if (!m_noReadSaid) {
        // Said once until a read succeeds again: every activation measures.
        m_noReadSaid = true;
        showMessage(text("ReadTimeNone", "No read of the item of CH2 succeeded: the shortest time base follows from "
                                         "the baud rate alone."),
                    Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok, boxPlacement());
    }
}

// --- Channel rows --------------------------------------------------------

QString TMonitoring::unitOnText(int i) const
{
    // With no item chosen the index is -1 and the result an empty text.
    return UnitBuff2.value(AryMonName[i]->currentIndex());
}

void TMonitoring::AryCheckBoxClick()
{
    // Everything that depends on which channels are in use follows from here: visible series,
    // enabled fields, points for each channel and the shortest time base.
    bool selected[10] = {};
    for (int i = 0; i < 10; ++i) {
        selected[i] = ChannelInUse(i);
        ArySeries[i]->setVisible(selected[i]);
        for (QWidget *w : std::initializer_list<QWidget *>{AryMonName[i], AryTCMax[i], AryUpDown[i], AryPlus[i],
                                                           AryOUpDown[i], AryTrgCH[i], AryValue[i], AryUnit[i]})
            w->setEnabled(selected[i]);
        // The unit switch is usable only on a channel in use whose item has a unit to change to;
        // "(-)" marks one that has none.
        if (!selected[i])
            AryDisp[i]->setEnabled(false);
        else if (unitOnText(i) != QLatin1String("(-)"))
            AryDisp[i]->setEnabled(true);
    }
    const ChannelCounts c =
        CountChannels(selected, AlarmChk, TripChk, QVLOption.MonRecPoint.Position, MinReadPeriod);
    SelectedCount = c.SelectedCount;
    SampledCount = c.SampledCount;
    UsableChannels = c.UsableChannels;
    // This is the fallback for when no valid trigger channel is set; otherwise the display follows
    // the state of that channel.
    TrgCHDisp->setEnabled(SelectedCount > 0);
    if (TriggerChannel >= 0 && TriggerChannel < 10)
        TrgCHDisp->setEnabled(selected[TriggerChannel]);
    // With nothing sampled the counts hold zeros, and the sizes worked out earlier are kept.
    if (SampledCount < 1)
        return;
    PointsPerChannel = c.PointsPerChannel;
    SeriesGrowthStep = c.GrowthStep;
    if (QVLOption.CntMon.Checked())
        UpdateContinuousTiming();
    // The time base is raised only when it falls below the new minimum.
    const int before = UpDownSPD->value();
    const TimeBaseLimit limit =
        LimitTimeBase(c.MinTimePerDiv, UpDownSPD->minimum(), UpDownSPD->maximum(), before);
    if (limit.changed) {
        {
            // Raising the minimum can move the value by itself, and the signal would then rewrite
            // the time field before the result has been looked at.
            const QSignalBlocker block(UpDownSPD);
            UpDownSPD->setMinimum(limit.minimum);
            UpDownSPD->setValue(limit.position);
        }
        // The field is changed only when the position moved: 1200 ms is written as 1.2, and
        // TimeValExit brings the axis labels along.
        if (limit.position != before) {
            TimeVal->setText(oneDecimal(limit.position * 0.001));
            TimeValExit();
        }
    }
}

void TMonitoring::ShowValue(int channel, const QString &text)
{
    QLineEdit *box = AryValue[channel];
    // An unchanged value costs neither a repaint nor a text measurement.
    if (box->text() == text)
        return;
    box->setText(text);
    // A value longer than the box shows from its start, whole in the hint.
    box->setCursorPosition(0);
    const bool fits = box->fontMetrics().horizontalAdvance(text) <= valueRoom(box);
    box->setToolTip(fits ? AryMonName[channel]->currentText() : AryMonName[channel]->currentText() +
                                                                     QStringLiteral(": ") + text);
}

void TMonitoring::SetChannelChecked(int i, bool checked)
{
    // The signal is held back so that the caller can set several boxes and count the channels
    // once.
    const QSignalBlocker block(AryCheckBox[i]);
    AryCheckBox[i]->setChecked(checked);
}

void TMonitoring::AryMonNameChange(int i)
{
    const int k = AryMonName[i]->currentIndex();
    const QString code = AryMonNo.value(k);
    MonComNo[i] = code.left(4);
    // The whole code goes to the lookup, not just the four characters kept in MonComNo.
    MonSelect[i] = MonitorSelectFor(code);
    AryTrgCH[i]->setToolTip(AryMonName[i]->currentText());
    AryValue[i]->setToolTip(AryMonName[i]->currentText());
    // An item without a second unit has its switch turned off and locked. AryDispClick runs in
    // both branches, even if the switch was off already, because the unit text belongs to the new
    // item.
    if (UnitBuff2.value(k) == QLatin1String("(-)")) {
        SetCheckedAndHandle(AryDisp[i], false, [this, i] { AryDispClick(i); });
        AryDisp[i]->setEnabled(false);
    } else {
        AryDisp[i]->setEnabled(true);
        AryDispClick(i);
    }
}

// Gives the points of one trace new heights from the raw texts in the grid; their places in time
// stay. Not for a running recording, whose points are not in the series yet.
void TMonitoring::recomputePoints(int i, bool zeros)
{
    QLineSeries *s = ArySeries[i];
    if (s->count() == 0)
        return;
    double maxX = 0;
    for (const QPointF &p : s->points())
        maxX = qMax(maxX, p.x());
    const int n = static_cast<int>(maxX);
    // The highest x is the number of the last sample. At 0 there is at most the starting point,
    // and nothing is redrawn.
    if (n == 0)
        return;
    for (int k = 0; k <= n && k < s->count(); ++k) {
        const QTableWidgetItem *cell = ArySeriesBaseGrid->item(k + 1, i + 1);
        const QString t = cell ? cell->text() : QString();
        if (isNotRead(t)) {
            // Drawn where the run drew it: after the point before it, as
            // that one now stands.
            s->replace(k, s->at(k).x(), notReadPointY(k > 0, k > 0 ? s->at(k - 1).y() : 0.0));
            continue;
        }
        double v = 0;
        parseTypedNumber(t, &v);
        // A raw 0 stays 0 under any unit factor and multiplier, so those changes can skip it. A
        // new offset moves it, and AryOUpDownChangingEx therefore passes true.
        if (v == 0 && !zeros)
            continue;
        // A raw 50 without unit change, with multiplier 2 and offset 10, is drawn at 110.
        s->replace(k, s->at(k).x(), ConvertMonitorUnit(i, v) * MonMulti[i] + MonOffset[i]);
    }
    Chart2->update();
}

void TMonitoring::AryDispClick(int i)
{
    const int k = AryMonName[i]->currentIndex();
    AryUnit[i]->setText(AryDisp[i]->isChecked() ? UnitBuff2.value(k) : UnitBuff1.value(k));
    AryUnit[i]->adjustSize();
    // The unit has changed but not the offset, so points with a raw 0 can stay.
    recomputePoints(i, false);
}

void TMonitoring::refuseField(QWidget *field, const QString &message)
{
    // Moving the focus and opening the box both make a field lose the focus, which would start its
    // check again and stack a second box. While the flag is set, the field checks and the
    // activation handling do nothing.
    m_checking = true;
    // A field on the other tab cannot take the focus.
    if (field->isVisible() && field->isEnabled())
        field->setFocus();
    showMessage(message, Model.MsgBoxCaption, MsgIcon::Error, MsgButtons::Ok, boxPlacement());
    m_checking = false;
    InvalidInput = true;
}

bool TMonitoring::acceptFieldCheck(QLineEdit *field, QSpinBox *stepper, const FieldCheck &r)
{
    // A text that is no number stays in the field for the user to correct. A number out of range
    // is replaced by the nearest bound in field and stepper and still refused.
    if (r.status == FieldCheck::NotNumber) {
        refuseField(field, Model.InvalidInputMessage);
        return false;
    }
    {
        const QSignalBlocker block(stepper);
        stepper->setValue(r.position);
    }
    field->setText(r.text);
    if (r.status == FieldCheck::OutOfRange) {
        refuseField(field, Msg(41));
        return false;
    }
    // Callers take over the new multiplier or offset only after a true result.
    InvalidInput = false;
    return true;
}

void TMonitoring::AryTCMaxExit(int i)
{
    if (m_checking)
        return;
    // The limits come from the stepper, so typing and stepping allow the same range.
    const FieldCheck r = CheckMultiplierText(AryTCMax[i]->text(), AryUpDown[i]->minimum(), AryUpDown[i]->maximum());
    if (acceptFieldCheck(AryTCMax[i], AryUpDown[i], r))
        MonMulti[i] = static_cast<float>(r.position * 0.01);
}

void TMonitoring::AryUpDownChangingEx(int i, int p)
{
    QSpinBox *u = AryUpDown[i];
    if (p < u->minimum() || p > u->maximum()) {
        const int bound = p < u->minimum() ? u->minimum() : u->maximum();
        const QSignalBlocker block(u);
        u->setValue(bound);
        AryTCMax[i]->setText(TwoDecimals(bound * 0.01));
        return;
    }
    AryTCMax[i]->setText(TwoDecimals(p * 0.01));
    // Stepping takes effect at once: the factor changes and the trace is redrawn while the arrow
    // is still held.
    MonMulti[i] = static_cast<float>(p * 0.01);
    recomputePoints(i, false);
}

void TMonitoring::AryPlusExit(int i)
{
    if (m_checking)
        return;
    const FieldCheck r = CheckOffsetText(AryPlus[i]->text(), AryOUpDown[i]->minimum(), AryOUpDown[i]->maximum());
    if (acceptFieldCheck(AryPlus[i], AryOUpDown[i], r))
        MonOffset[i] = static_cast<qint16>(r.position);
}

void TMonitoring::AryOUpDownChangingEx(int i, int p)
{
    QSpinBox *u = AryOUpDown[i];
    if (p < u->minimum() || p > u->maximum()) {
        const int bound = p < u->minimum() ? u->minimum() : u->maximum();
        const QSignalBlocker block(u);
        u->setValue(bound);
        AryPlus[i]->setText(QString::number(bound));
        return;
    }
    AryPlus[i]->setText(QString::number(p));
    MonOffset[i] = static_cast<qint16>(p);
    // Points with a raw 0 are included, because the offset is what places them: a step from 0 to 5
    // moves them from 0 to 5.
    recomputePoints(i, true);
}

void TMonitoring::AryMonCHSetDblClick(int i)
{
    int chosen = 0;
    // ChooseColor may be unset or return false; the colour then stays.
    if (ChooseColor && ChooseColor(m_swatch[i], &chosen))
        SetChannelColor(i, chosen);
}

void TMonitoring::SetChannelColor(int i, int bgr)
{
    // The number itself is kept, since CurrentSettings saves it. Swatch, trace and value text all
    // take their colour from it.
    m_swatch[i] = bgr;
    const QColor c = BgrToColor(bgr);
    QPalette pal = AryColor[i]->palette();
    pal.setColor(QPalette::Window, c);
    AryColor[i]->setPalette(pal);
    ArySeries[i]->setColor(c);
    QPalette vp = AryValue[i]->palette();
    vp.setColor(QPalette::Text, c);
    AryValue[i]->setPalette(vp);
}

// --- Time base, zoom, range, trigger fields ------------------------------

void TMonitoring::TimeValExit()
{
    if (m_checking)
        return;
    float v = 0;
    if (!ParseDecimal(TimeVal->text(), &v)) {
        refuseField(TimeVal, Model.InvalidInputMessage);
        return;
    }
    // Rounded, because single precision holds 17.3 as 17.2999992, and cutting that off in
    // milliseconds would give 17299.
    const double n = std::round(static_cast<double>(v) * 1000.0);
    // The nearest bound goes into stepper and field before the refusal, so when the message
    // appears the window already shows a usable time.
    if (n < UpDownSPD->minimum() || n > UpDownSPD->maximum()) {
        const int bound = n < UpDownSPD->minimum() ? UpDownSPD->minimum() : UpDownSPD->maximum();
        {
            const QSignalBlocker block(UpDownSPD);
            UpDownSPD->setValue(bound);
        }
        TimeVal->setText(oneDecimal(bound / 1000.0));
        // The axis follows the corrected field, as it follows a typed one.
        BuildTimeAxisLabels();
        refuseField(TimeVal, Msg(41));
        return;
    }
    InvalidInput = false;
    {
        // The stepper's signal would write the field and the labels a second time.
        const QSignalBlocker block(UpDownSPD);
        UpDownSPD->setValue(static_cast<int>(n));
    }
    TimeVal->setText(oneDecimal(v));
    BuildTimeAxisLabels();
}

void TMonitoring::ZoomValExit()
{
    if (m_checking)
        return;
    double v = 0;
    if (!parseTypedNumber(ZoomVal->text(), &v)) {
        refuseField(ZoomVal, Model.InvalidInputMessage);
        return;
    }
    if (v < UpDownZoom->minimum() || v > UpDownZoom->maximum()) {
        // Only the field is corrected here; the stepper and the view keep the last accepted zoom.
        ZoomVal->setText(QString::number(v < UpDownZoom->minimum() ? UpDownZoom->minimum() : UpDownZoom->maximum()));
        refuseField(ZoomVal, Msg(41));
        return;
    }
    InvalidInput = false;
    {
        const QSignalBlocker block(UpDownZoom);
        // The stepper takes whole per cents, so 50.7 zooms to 50.
        UpDownZoom->setValue(static_cast<int>(std::trunc(v)));
    }
    // The zoom keeps to the left end of the view and the end of the recording, which is why
    // VisibleEnd is passed and not the axis maximum.
    const ZoomResult z = ZoomToPercent(UpDownZoom->value(), BottomAxis->min(), VisibleEnd);
    BottomAxis->setRange(z.min, z.max);
}

namespace {

// An up-down position from a range edit's text: value x 1000, truncated.
int rangePosition(const QString &text)
{
    // "100.00" gives 100000. A text that is no number gives 0, because ParseDecimal answers 0 for
    // it.
    return static_cast<int>(std::trunc(static_cast<double>(ParseDecimal(text)) * 1000.0));
}

} // namespace

void TMonitoring::XValMinExit()
{
    CheckValueRangeEnd(false);
}

void TMonitoring::XValMaxExit()
{
    CheckValueRangeEnd(true);
}

// One check serves both ends of the value axis; upper selects the field, the opposite field, the
// stepper and the remembered text. A refused value never leaves an empty or reversed range behind.
void TMonitoring::CheckValueRangeEnd(bool upper)
{
    if (m_checking)
        return;
    QLineEdit *field = upper ? XValMax : XValMin;
    QLineEdit *other = upper ? XValMin : XValMax;
    QSpinBox *stepper = upper ? UpDownXValMax : UpDownXValMin;
    QString &lastShown = upper ? LastXValMax : LastXValMin;
    // The end's position from the edit's text, and the other end's limit:
    // the lower end bounds the upper end from below, and the other way.
    auto follow = [&] {
        // Read from the field, so the caller has to put the final text there first.
        const int p = rangePosition(field->text());
        const QSignalBlocker b1(UpDownXValMin), b2(UpDownXValMax);
        // The new limit is kept on the right side of the opposite one. A spin box whose maximum
        // falls below its minimum would move the minimum along.
        if (upper)
            UpDownXValMin->setMaximum(qMax(p, UpDownXValMin->minimum()));
        else
            UpDownXValMax->setMinimum(qMin(p, UpDownXValMax->maximum()));
        stepper->setValue(p);
    };
    // Before a value has been accepted there is none to go back to, and the designed range of 0 to
    // 100 stands in.
    const QString last = !lastShown.isEmpty() ? lastShown : upper ? QStringLiteral("100.00") : QStringLiteral("0.00");
    float v = 0;
    if (!ParseDecimal(field->text(), &v)) {
        field->setText(last);
        follow();
        refuseField(field, Model.InvalidInputMessage);
        return;
    }
    // Takes over an accepted end: axis, field, steppers, remembered text and trigger marker. The
    // field is written before follow() reads it.
    auto apply = [&](float end) {
        if (upper)
            LeftAxis->setMax(end);
        else
            LeftAxis->setMin(end);
        field->setText(TwoDecimals(end));
        follow();
        lastShown = field->text();
        PlaceTriggerMarker();
    };
    const double n = std::round(static_cast<double>(v) * 1000.0);
    const bool belowStepper = n < stepper->minimum();
    // A maximum of 600 exceeds the outer bound and is set to 500.00 with a message. A minimum of
    // 150 under a maximum of 100 breaks the inner bound, skips the correction and is refused by
    // the comparison with the other field.
    if (belowStepper || n > stepper->maximum()) {
        // The stepper's bound on the other end's side is that end itself:
        // no range is left, and the value is refused below. The bound on the
        // outer side is the widest the axis goes: the end is set to it, so
        // that the field and the chart (and a saved file) agree.
        if (belowStepper != upper) {
            apply((belowStepper ? stepper->minimum() : stepper->maximum()) / 1000.0f);
            refuseField(field, Msg(41));
            return;
        }
    }
    const float otherEnd = ParseDecimal(other->text());
    // Equal ends are refused too, since an axis without height has no scale.
    if (upper ? v <= otherEnd : otherEnd <= v) {
        field->setText(last);
        follow();
        refuseField(field, Msg(41));
        return;
    }
    InvalidInput = false;
    apply(v);
}

void TMonitoring::Edit3Exit()
{
    if (m_checking)
        return;
    // A text that is no number is replaced by the last level shown, so the field does not stay
    // unreadable.
    float level = 0;
    if (!ParseDecimal(Edit3->text(), &level)) {
        Edit3->setText(LastTrigLevelText.isEmpty() ? QStringLiteral("0.00") : LastTrigLevelText);
        refuseField(Edit3, Model.InvalidInputMessage);
        return;
    }
    const double n = std::round(static_cast<double>(level) * 1000.0);
    if (n < -500000 || n > 500000) {
        // The bound is also remembered as the last text, and a later unreadable entry falls back
        // to it.
        Edit3->setText(TwoDecimals(n < 0 ? -500.0 : 500.0));
        LastTrigLevelText = Edit3->text();
        refuseField(Edit3, Msg(41));
        return;
    }
    InvalidInput = false;
    {
        const QSignalBlocker block(TrigLvl);
        // The signal is blocked above, as the field already holds the level.
        TrigLvl->setValue(static_cast<int>(std::trunc(static_cast<double>(level) * 1000.0)));
    }
    Edit3->setText(TwoDecimals(level));
    LastTrigLevelText = Edit3->text();
    // TriggerLevel changes only for an accepted entry; the marker and its hint follow it here.
    TriggerLevel = level;
    TrigMak->setToolTip(Edit3->text());
    PlaceTriggerMarker();
}

void TMonitoring::Edit4Exit()
{
    if (m_checking)
        return;
    double v = 0;
    if (!parseTypedNumber(Edit4->text(), &v)) {
        refuseField(Edit4, Model.InvalidInputMessage);
        return;
    }
    // The delay is a percentage, so it is held between 0 and 100. The corrected text stays in the
    // field after the message.
    if (v < 0 || v > 100) {
        Edit4->setText(v < 0 ? QStringLiteral("0") : QStringLiteral("100"));
        refuseField(Edit4, Msg(41));
        return;
    }
    InvalidInput = false;
    const QSignalBlocker block(TrigPos);
    // The position is a whole per cent: 12.7 is kept as 12.
    TrigPos->setValue(static_cast<int>(std::trunc(v)));
}

// --- The run -------------------------------------------------------------

void TMonitoring::setSampleCell(int column, int row, const QString &text)
{
    // A row beyond the grid is dropped without a sign, so the grid has to be long enough before
    // samples are written.
    if (row >= ArySeriesBaseGrid->rowCount())
        return;
    // Cells without a sample have no item. One is made on the first write and then belongs to the
    // table.
    QTableWidgetItem *item = ArySeriesBaseGrid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        ArySeriesBaseGrid->setItem(row, column, item);
    }
    item->setText(text);
}

namespace {

// The chart is drawn anew at most this often during a run: about the pace a
// display shows it at.
constexpr quint32 kChartFrameMs = 40;

} // namespace

// The traces of a running recording, drawn over the plot from the run's
// points in view: during a run the series stay empty, since a line series
// works out its whole outline again on every added point and every step of
// the view. The run's end hands the points to the series.
class TMonitoring::RunTrace final : public QGraphicsItem {
public:
    // As a child of the chart the item is deleted with it. The high z value puts it above the
    // chart's own parts.
    explicit RunTrace(TMonitoring &m) : QGraphicsItem(m.Chart), m_m(m) { setZValue(100); }

    QRectF boundingRect() const override { return m_m.Chart->plotArea(); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF plot = m_m.Chart->plotArea();
        const double x0 = m_m.BottomAxis->min(), x1 = m_m.BottomAxis->max();
        const double y0 = m_m.LeftAxis->min(), y1 = m_m.LeftAxis->max();
        // Guards the divisions below against an empty range and skips a plot without area.
        if (x1 <= x0 || y1 <= y0 || plot.isEmpty())
            return;
        const double sx = plot.width() / (x1 - x0), sy = plot.height() / (y1 - y0);
        // The lines reach one point past either side of the view; the clip keeps those ends off
        // the axes.
        painter->setClipRect(plot);
        // The binary searches need points in rising x, and a run adds them in the order they are
        // taken.
        auto before = [](const QPointF &p, double x) { return p.x() < x; };
        // Each step a line of its own: a wide pen draws a polyline with its
        // joins worked out at every point, which cost more than the rest of
        // the frame.
        QVarLengthArray<QLineF, 256> lines;
        for (int i = 0; i < 10; ++i) {
            const QList<QPointF> &run = m_m.m_runPoints[i];
            if (run.isEmpty() || !m_m.ArySeries[i]->isVisible())
                continue;
            // From the point before the view to the one after it.
            auto first = std::lower_bound(run.cbegin(), run.cend(), x0, before);
            if (first != run.cbegin())
                --first;
            auto last = std::lower_bound(first, run.cend(), x1, before);
            if (last != run.cend())
                ++last;
            auto at = [&](const QPointF &p) {
                // Screen y grows downwards, so the height is subtracted from the bottom of the
                // plot.
                return QPointF(plot.left() + (p.x() - x0) * sx, plot.bottom() - (p.y() - y0) * sy);
            };
            if (first == last)
                continue;
            painter->setPen(m_m.ArySeries[i]->pen());
            // One point makes no line and is drawn as a dot, so the first sample of a run already
            // shows.
            if (last - first == 1) {
                painter->drawPoint(at(*first));
                continue;
            }
            lines.clear();
            // Each point is joined to the one before it: four points give three lines.
            for (auto p = first + 1; p != last; ++p)
                lines.append(QLineF(at(*(p - 1)), at(*p)));
            painter->drawLines(lines.constData(), static_cast<int>(lines.size()));
        }
    }
    // The plot moved or grew.
    void plotChanged() { prepareGeometryChange(); }

private:
    TMonitoring &m_m;
};

// The grid lines at the divisions of the bottom axis, one item for all of
// them: an item a line had the scene place each line anew and paint it
// apart at every step of the view.
class TMonitoring::TimeGrid final : public QGraphicsItem {
public:
    explicit TimeGrid(QGraphicsItem *parent) : QGraphicsItem(parent) { setZValue(-0.5); }

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        // A thin solid line is drawn pixel by pixel, which cost about as
        // much as the traces; the same column of pixels filled as a
        // rectangle is one span a row.
        const bool thin = m_pen.style() == Qt::SolidLine && m_pen.widthF() <= 1.0 &&
                          m_pen.brush().style() == Qt::SolidPattern &&
                          !painter->testRenderHint(QPainter::Antialiasing) && painter->transform().isIdentity();
        // The shortcut holds for plain one-pixel lines on an unscaled, unsmoothed painter. With
        // another pen or a scaled painter the lines are drawn as lines.
        if (!thin) {
            painter->setPen(m_pen);
            painter->drawLines(m_lines.constData(), static_cast<int>(m_lines.size()));
            return;
        }
        const QColor colour = m_pen.color();
        for (const QLineF &l : m_lines) {
            const int x = static_cast<int>(std::floor(l.x1()));
            const int top = qRound(qMin(l.y1(), l.y2()));
            const int bottom = qRound(qMax(l.y1(), l.y2()));
            // Both end rows belong to the line, hence the 1 added to the height.
            painter->fillRect(QRect(x, top, 1, bottom - top + 1), colour);
        }
    }
    void setLines(const QPen &pen, const QList<QLineF> &lines, const QRectF &plot)
    {
        // The room around the plot lets a line on its very edge be drawn at full width.
        const double margin = qMax(1.0, pen.widthF());
        const QRectF bounds = plot.adjusted(-margin, -margin, margin, margin);
        // Called for every move of the view and every resize; an unchanged grid causes no repaint.
        if (pen == m_pen && lines == m_lines && bounds == m_bounds)
            return;
        // The scene has to be told while boundingRect still gives the old area, so this comes
        // before m_bounds changes.
        if (bounds != m_bounds)
            prepareGeometryChange();
        m_pen = pen;
        m_lines = lines;
        m_bounds = bounds;
        update();
    }

private:
    QPen m_pen;
    QList<QLineF> m_lines;
    QRectF m_bounds;
};

// Must run before the first point of a recording. It empties the series and the buffers, and it
// brings up the trace item, which is made once and then used again.
void TMonitoring::startRunPoints()
{
    for (int i = 0; i < 10; ++i) {
        ArySeries[i]->clear();
        m_runPoints[i].clear();
        // Room for a whole growth step is taken in advance, so that adding a point seldom has to
        // move the list.
        m_runPoints[i].reserve(SeriesGrowthStep);
        m_shownUpTo[i] = 0;
    }
    // Lets the first call of showRunPoints draw at once, whatever time the last run left behind.
    m_shownOnce = false;
    if (!m_runTrace)
        m_runTrace = new RunTrace(*this);
    m_runTrace->show();
}

void TMonitoring::addRunPoint(int i, const QPointF &p)
{
    // Adding only stores the point; the drawing is left to showRunPoints, which may be called far
    // more often than it draws.
    m_runPoints[i].append(p);
}

void TMonitoring::showRunPoints(bool now)
{
    const quint32 tick = programClock().tickCount();
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 32,
    // still less than a frame.
    if (!now && m_shownOnce && tick - m_lastShown < kChartFrameMs)
        return;
    m_shownOnce = true;
    m_lastShown = tick;
    // The view follows the newest point of the first selected channel.
    for (int i = 0; i < 10; ++i) {
        if (!AryCheckBox[i]->isChecked() || m_runPoints[i].isEmpty())
            continue;
        const AxisWindow w = ScrollAfterAdd(m_runPoints[i].constLast().x(), BottomAxis->min(), BottomAxis->max());
        // The range is set only when it moves, as each change places the time labels again.
        if (w.min != BottomAxis->min() || w.max != BottomAxis->max())
            BottomAxis->setRange(w.min, w.max);
        VisibleEnd = static_cast<int>(std::trunc(w.max));
        // One channel leads the view; the others are sampled along with it.
        break;
    }
    // Marks that this run has drawn something, which finishRunPoints tests when it decides whether
    // a series still waits for its points.
    for (int i = 0; i < 10; ++i)
        m_shownUpTo[i] = m_runPoints[i].size();
    if (m_runTrace)
        m_runTrace->update();
}

// Can be called more than once for a run: the first call empties the buffers, and the next finds
// nothing to hand over.
void TMonitoring::finishRunPoints()
{
    if (m_runTrace)
        m_runTrace->hide();
    for (int i = 0; i < 10; ++i) {
        // Once handed over, the series are the run's.
        if (m_runPoints[i].isEmpty() && m_shownUpTo[i] == 0)
            continue;
        QLineSeries *s = ArySeries[i];
        const QList<QPointF> &run = m_runPoints[i];
        // The whole list goes over in one step, so the series works out its outline once. One that
        // already has the same length and start is left as it is.
        if (s->count() != run.size() || (!run.isEmpty() && s->at(0) != run.first()))
            s->replace(run);
        m_runPoints[i].clear();
        // Gives back the memory reserved for the run.
        m_runPoints[i].squeeze();
        m_shownUpTo[i] = 0;
    }
}

void TMonitoring::CheckBoxZoomClick()
{
    // A zoom box that is checked but disabled counts as off, here as in the mouse handling.
    const bool zoom = CheckBoxZoom->isChecked() && CheckBoxZoom->isEnabled();
    Chart2->viewport()->setCursor(zoom ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TMonitoring::Chart2ClickBackground(bool rightButton, double x)
{
    const QRectF plot = Chart->plotArea();
    // ZoomByClick gives both the new position and the new view, so stepper and field are merely
    // set to match; another check of the field is not needed.
    const ZoomResult z = ZoomByClick(rightButton, UpDownZoom->value(), BottomAxis->min(), BottomAxis->max(), VisibleEnd,
                                     x, plot.center().x(), Chart2->width());
    {
        const QSignalBlocker block(UpDownZoom);
        UpDownZoom->setValue(z.position);
    }
    ZoomVal->setText(QString::number(z.position));
    BottomAxis->setRange(z.min, z.max);
}

void TMonitoring::BuildTimeAxisLabels()
{
    // A run's labels do not take the last run's sample count.
    const int taken = Monitor.MonitorRunning ? 0 : PointsTaken;
    // Mode and time per division come from the recording on the chart when there is one, else from
    // the options and fields.
    m_timeLabels = TimeAxisLabels(ChartContinuous(), ChartTimePerDiv(), PointsPerChannel, taken, TriggerPoint());
    placeTimeLabels();
}

float TMonitoring::ChartTimePerDiv() const
{
    // A recording keeps the time base it was made with, so typing another time afterwards does not
    // relabel it.
    if (RecordingTimeBase > 0)
        return RecordingTimeBase;
    return ParseDecimal(ChartTimePerDivText());
}

QString TMonitoring::ChartTimePerDivText() const
{
    if (RecordingTimeBase > 0)
        return Label_TimeVal->text();
    return QVLOption.CntMon.Checked() ? ContTimeVal->text() : TimeVal->text();
}

bool TMonitoring::SampleNotRead(int c, int index) const
{
    // The lookup uses the grid's offset of one row and one column; a cell never written counts as
    // an empty text.
    const QTableWidgetItem *cell = ArySeriesBaseGrid->item(index + 1, c + 1);
    return isNotRead(cell ? cell->text() : QString());
}

bool TMonitoring::ChartContinuous() const
{
    return RecordingTimeBase > 0 ? RecordingContinuous : QVLOption.CntMon.Checked();
}

int TMonitoring::TriggerPoint() const
{
    // -1 means that the recording has no trigger point; readouts then count their time from the
    // first sample.
    return Trigger->isChecked() && Triggered ? TriggerShift : -1;
}

void TMonitoring::SetRecordingTimeBase(const QString &secondsPerDiv, bool continuous)
{
    QString text = secondsPerDiv;
    // The text may come with either decimal mark and is brought to the user's own before it is
    // parsed: "2.5" becomes "2,5" with the decimal comma on.
    if (App.DecimalComma)
        text.replace(u'.', u',');
    else
        text.replace(u',', u'.');
    float seconds = 0;
    // A time that is unreadable or not above 0 becomes 0, the mark for no recording.
    RecordingTimeBase = ParseDecimal(text, &seconds) && seconds > 0 ? seconds : 0;
    RecordingContinuous = continuous;
    SetChartLabel(Label_TimeVal, text);
}

void TMonitoring::ShowWholeRecording()
{
    // The channel that reaches furthest sets the end; -1 goes on when no series has a point.
    int last = -1;
    for (const QLineSeries *s : ArySeries)
        if (s->count() > 0)
            last = qMax(last, static_cast<int>(s->at(s->count() - 1).x()));
    VisibleEnd = RecordingEnd(last);
    BottomAxis->setRange(0, VisibleEnd);
    BuildTimeAxisLabels();
    ZoomVal->setText(QStringLiteral("100"));
    // The stepper's signal is held back because the field and the axis already show the full view.
    const QSignalBlocker block(UpDownZoom);
    UpDownZoom->setValue(100);
}

} // namespace qvl

// --- Chart readouts, panning and layout ------------------------------------

namespace qvl {

int TMonitoring::FindNearestPoint(double screenX, int channel) const
{
    const QLineSeries *s = ArySeries[channel];
    const QList<QPointF> points = s->points();
    // A channel without points has no nearest one; callers treat a negative result as nothing to
    // show.
    if (points.isEmpty())
        return -1;
    QList<double> positions;
    positions.reserve(points.size());
    for (const QPointF &p : points)
        positions.append(Chart->mapToPosition(p, const_cast<QLineSeries *>(s)).x());
    // Only x is wanted, so the middle of the plot serves as y. The casts are needed because the
    // chart takes a pointer to a series that is not const, though it only maps with it here.
    const double value = Chart->mapToValue(QPointF(screenX, Chart->plotArea().center().y()),
                                           const_cast<QLineSeries *>(s)).x();
    return qvl::FindNearestPoint(screenX, positions, value, points.first().x(), points.last().x());
}

QString TMonitoring::readoutValue(int c, int index, bool withUnit) const
{
    double raw = 0;
    const QTableWidgetItem *cell = ArySeriesBaseGrid->item(index + 1, c + 1);
    // A sample that was not read gives its mark in place of a number, without a unit.
    if (!cell || isNotRead(cell->text()))
        return notReadText();
    parseTypedNumber(cell ? cell->text() : QString(), &raw);
    // Multiplier and offset are left out on purpose of the display: the readout gives the item's
    // own value, while the trace may be drawn scaled and shifted.
    QString text = FormatMonitorValue(MonSelect[c].ParaIndex, ConvertMonitorUnit(c, raw));
    if (withUnit) {
        const int k = AryMonName[c]->currentIndex();
        text += u' ' + (AryDisp[c]->isChecked() ? UnitBuff2.value(k) : UnitBuff1.value(k));
    }
    return text;
}

void TMonitoring::Chart2ClickSeries(int channel, int index)
{
    if (CheckBoxZoom->isChecked() && CheckBoxZoom->isEnabled())
        return;
    // The time counts from the trigger point, so samples before it lie on the other side of zero;
    // without a trigger it counts from the first sample.
    const QString t = ReadoutTime(index, qMax(0, TriggerPoint()), ChartTimePerDiv());
    MonMulti[10] = MonMulti[channel];
    ClickedOffset = MonOffset[channel];
    // Because the value is shown without them, multiplier and offset get lines of their own.
    const QString message = QStringLiteral("CH") + QString::number(channel + 1) + QStringLiteral(" : ") +
                            AryMonName[channel]->currentText() + QStringLiteral("\n\n") + Label_Monitor->text() +
                            QStringLiteral(" : ") + readoutValue(channel, index, true) + u'\n' + Label_Multi->text() +
                            QStringLiteral(" : ") + QString::number(static_cast<double>(MonMulti[10]), 'g', 7) +
                            u'\n' + Label_Offset->text() + QStringLiteral(" : ") + QString::number(ClickedOffset) +
                            QStringLiteral("\n\n") + Label_Buff + QStringLiteral(" : ") + t + QStringLiteral(" (s) ");
    ShowReadout(message);
}

void TMonitoring::Chart2MouseDown(Qt::MouseButton button, QPointF pos)
{
    if (Monitor.MonitorRunning || CheckBoxZoom->isChecked() || button != Qt::LeftButton)
        return;
    const QRectF plot = Chart->plotArea();
    if (pos.x() < plot.left() || pos.x() > plot.right())
        return;
    // Only the strip under the plot answers, from 3 pixels below it to the bottom of the view,
    // where the time labels stand.
    if (pos.y() < plot.bottom() + 3 || pos.y() > Chart2->height())
        return;
    int first = -1;
    for (int c = 0; c < 10 && first < 0; ++c)
        if (ChannelInUse(c))
            first = c;
    if (first < 0)
        return;
    // The place is searched in the first channel in use, and its index then serves for the others:
    // samples with the same number belong together.
    const int i = FindNearestPoint(pos.x(), first);
    if (i < 0)
        return;
    QString message = Label_Buff + QStringLiteral(" : ") + ReadoutTime(i, qMax(0, TriggerPoint()), ChartTimePerDiv()) +
                      QStringLiteral(" (s) ");
    for (int c = 0; c < 10; ++c) {
        if (!ChannelInUse(c))
            continue;
        message += QStringLiteral("\nCH") + QString::number(c + 1) + QStringLiteral(" : ") +
                   AryMonName[c]->currentText() + u' ' + readoutValue(c, i, false);
    }
    ShowReadout(message);
}

bool TMonitoring::Chart2AllowScroll(double min, double max) const
{
    return PanAllowed(min, max, VisibleEnd);
}

void TMonitoring::Chart2Resize()
{
    // The plot takes the chart's size but for fixed margins. Its left edge
    // leaves room for the widest value label the range allows ("-500.0"),
    // so that no label loses its sign, and for the legend when a picture
    // shows it on the left; its top leaves room for half the top label.
    const int labelRoom = QFontMetrics(LeftAxis->labelsFont()).horizontalAdvance(QStringLiteral("-500.0")) + 10;
    // At least 40 pixels stay free even with a small font.
    int left = qMax(40, labelRoom);
    const QLegend *legend = Chart->legend();
    if (legend->isVisible() && legend->alignment() == Qt::AlignLeft)
        left += static_cast<int>(std::ceil(legend->effectiveSizeHint(Qt::PreferredSize).width())) + 26;
    const QSize size = Chart2->size();
    // Below the plot 38 pixels are kept for the time labels: a chart 300 high has its plot end at
    // 262. A very low window still leaves a plot of 20.
    PlotBottom = qMax(PlotTop + 20, size.height() - 38);
    const int right = qMax(left + 20, size.width() - 20);
    const QRectF plot(left, PlotTop, right - left, PlotBottom - PlotTop);
    // Setting the plot area makes the chart lay itself out again, so it is done only for a real
    // change.
    if (Chart->plotArea() != plot) {
        Chart->setPlotArea(plot);
        if (m_runTrace)
            m_runTrace->plotChanged();
    }
    const int top = static_cast<int>(plot.top());
    const int bottom = static_cast<int>(plot.bottom());
    PlaceTriggerMarker();
    // A level below the range would put the marker under the plot; it is held at the bottom edge.
    // One above the range is hidden instead, by the test further down.
    if (TrigMak->y() > bottom - MarkerHalfHeight)
        TrigMak->move(TrigMak->x(), bottom - MarkerHalfHeight);
    // The marker's right edge touches the plot.
    TrigMak->move(static_cast<int>(plot.left()) - TrigMak->width(), TrigMak->y());
    TrigMak->setVisible(TrigMak->y() >= top - MarkerHalfHeight && Trigger->isChecked());
    // The labels and the time axis are placed from the plot area, so they come after it is set.
    placeChartLabels();
    placeTimeLabels();
}

void TMonitoring::SetChartLabel(QLabel *label, const QString &text)
{
    // Measuring and placing all labels again is skipped when the text stays the same.
    if (label->text() == text)
        return;
    label->setText(text);
    placeChartLabels();
}

void TMonitoring::placeChartLabels()
{
    const QRectF plot = Chart->plotArea();
    const int left = static_cast<int>(plot.left()) + 15;
    const int right = static_cast<int>(plot.right()) - 5;
    const int top = static_cast<int>(plot.top()) + 5;
    const int bottom = static_cast<int>(plot.bottom());
    auto fit = [](QLabel *l) { l->resize(l->sizeHint()); };
    // The error count at the top right.
    fit(Label_Err);
    fit(Label_ErrNo);
    Label_ErrNo->move(right - Label_ErrNo->width(), top);
    Label_Err->move(Label_ErrNo->x() - 4 - Label_Err->width(), top);
    // The alarms and the trip below them, each as long as it needs, broken
    // into lines before the error count.
    const int width = qMax(40, Label_Err->x() - 10 - left);
    auto wrapped = [width](QLabel *l, int x, int y) {
        // An empty label keeps the height of one line, so it has a size to be placed with.
        const int height = l->text().isEmpty() ? l->fontMetrics().height() : l->heightForWidth(width);
        l->setGeometry(x, y, width, qMax(height, l->fontMetrics().height()));
    };
    wrapped(Label_Alarm, left, top);
    wrapped(Label_Trip, left, Label_Alarm->text().isEmpty() ? top + 17 : Label_Alarm->geometry().bottom() + 3);
    // The wait for the trigger in the middle of the plot.
    fit(Label_Wait);
    Label_Wait->move(static_cast<int>(plot.center().x()) - Label_Wait->width() / 2,
                     static_cast<int>(plot.center().y()) - Label_Wait->height() / 2);
    // The time base at the bottom right.
    fit(Label_TimeVal);
    fit(Label_TimeUnit2);
    // Placed from the right: the unit first, then the value to its left, so a longer value grows
    // away from the edge.
    Label_TimeUnit2->move(right - Label_TimeUnit2->width(), bottom - 28);
    Label_TimeVal->move(Label_TimeUnit2->x() - 4 - Label_TimeVal->width(), bottom - 28);
}

int TMonitoring::valueRoom(const QLineEdit *box) const
{
    QStyleOptionFrame option;
    option.initFrom(box);
    // The style is asked for its frame, so the room found holds for whichever style the program
    // runs with.
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    return contents.width() - 2 * 2 - box->textMargins().left() - box->textMargins().right();
}

void TMonitoring::placeValueColumn()
{
    // The value boxes hold the longest value of a 32-bit item with its
    // decimals; the units column the widest unit of the catalogue.
    const QFontMetrics bold(AryValue[0]->font());
    // The box gets the width of the text plus what its frame and margins take, found as the
    // difference between its present width and its room.
    const int valueWidth = bold.horizontalAdvance(QStringLiteral("-2147483.648")) +
                           (AryValue[0]->width() - valueRoom(AryValue[0])) + 2;
    const QFontMetrics plain(AryUnit[0]->font());
    int unitWidth = plain.horizontalAdvance(QStringLiteral("(-)"));
    // Both lists are measured, because the unit switch can bring up a text from either.
    for (const QStringList *units : {&UnitBuff1, &UnitBuff2})
        for (const QString &u : *units)
            unitWidth = qMax(unitWidth, plain.horizontalAdvance(u));
    Label_Trg->adjustSize();
    Label_Monitor->adjustSize();
    const int trgWidth = qMax(41, Label_Trg->width());
    const int valueX = 4 + trgWidth + 4;
    Label_Trg->move(4, 2);
    Label_Monitor->move(valueX + 6, 2);
    for (int i = 0; i < 10; ++i) {
        // The rows are 24 pixels apart like those of the setting tab; ten of them and the 20 above
        // make the panel 260 high.
        const int y = 20 + 24 * i;
        AryTrgCH[i]->setGeometry(10, y, trgWidth - 6, 17);
        AryValue[i]->setGeometry(valueX, y, valueWidth, 21);
        AryUnit[i]->move(valueX + valueWidth + 4, y + 2);
        AryUnit[i]->adjustSize();
    }
    ValuePanel->setFixedSize(valueX + valueWidth + 4 + unitWidth + 4, 20 + 24 * 10);
}

void TMonitoring::placeTimeLabels()
{
    // The labels are measured once for each list: their widest text, the
    // points between two texts, and each one's place among the texts.
    if (m_measuredLabels.constData() != m_timeLabels.constData() || m_measuredLabels.size() != m_timeLabels.size()) {
        // The copy shares the list's memory and keeps it alive. An equal address and length
        // therefore mean the same list, and the comparison needs no look at the entries.
        m_measuredLabels = m_timeLabels;
        m_labelOrdinal.resize(m_timeLabels.size());
        const QFontMetricsF metrics(QGraphicsSimpleTextItem().font());
        m_labelWidest = 0;
        m_labelSpacing = 0;
        int texts = 0;
        int previous = -1;
        for (qsizetype k = 0; k < m_timeLabels.size(); ++k) {
            const TimeAxisLabel &l = m_timeLabels.at(k);
            // Only entries with a text are numbered: texts at places 0, 2 and 4 get 0, 1 and 2,
            // the divisions between them -1. Drawing every second text then keeps the first and
            // the third, wherever the view begins.
            m_labelOrdinal[k] = l.text.isEmpty() ? -1 : texts++;
            if (l.text.isEmpty())
                continue;
            m_labelWidest = qMax(m_labelWidest, metrics.horizontalAdvance(l.text));
            // The narrowest gap counts, since that is where two texts would meet first.
            if (previous >= 0 && (m_labelSpacing == 0 || l.at - previous < m_labelSpacing))
                m_labelSpacing = l.at - previous;
            previous = l.at;
        }
    }
    const QRectF plot = Chart->plotArea();
    const double min = BottomAxis->min();
    const double max = BottomAxis->max();
    int drawn = 0;
    QList<QLineF> grid;
    // An empty range or plot draws nothing, and the labels left from before are hidden below.
    if (max > min && plot.width() > 0) {
        // When the texts are wider than the divisions, only every k-th of
        // them is drawn (the same ones wherever the view stands), so that
        // none is cut or written over another.
        const int every = TimeLabelEvery(m_labelSpacing, m_labelWidest, plot.width(), max - min);
        const double perPoint = plot.width() / (max - min);
        // A grid line at every division while they stand far enough apart,
        // else at the labels drawn.
        const double division = m_timeLabels.size() > 1 ? m_timeLabels.at(1).at - m_timeLabels.at(0).at : 5;
        // On a plot 600 wide with 1000 points in view, a division of 5 points is 3 pixels, so
        // lines stand only at the labels; with 100 points in view it is 30 pixels and each
        // division gets its line.
        const bool everyDivision = division * perPoint >= 6;
        auto before = [](const TimeAxisLabel &l, double x) { return l.at < x; };
        // The labels are in rising order, so a long recording is entered at the view's left end
        // without going through what lies before it.
        auto it = std::lower_bound(m_timeLabels.cbegin(), m_timeLabels.cend(), min, before);
        for (; it != m_timeLabels.cend() && it->at <= max; ++it) {
            const int ordinal = m_labelOrdinal[it - m_timeLabels.cbegin()];
            const bool text = ordinal >= 0 && ordinal % every == 0;
            const double x = plot.left() + (it->at - min) * perPoint;
            if (everyDivision || text)
                grid.append(QLineF(x, plot.top(), x, plot.bottom()));
            if (!text)
                continue;
            // Text items are kept and used again; one is made only when more are needed than ever
            // before, and it belongs to the chart.
            if (drawn == m_timeLabelItems.size())
                m_timeLabelItems.append(new QGraphicsSimpleTextItem(Chart));
            QGraphicsSimpleTextItem *item = m_timeLabelItems[drawn++];
            if (item->text() != it->text)
                item->setText(it->text);
            // The text is centred under its line.
            item->setPos(x - item->boundingRect().width() / 2, plot.bottom() + 3);
            item->show();
        }
    }
    // Items drawn the last time but not needed now stay in the list and are hidden.
    for (int k = drawn; k < m_timeLabelsDrawn; ++k)
        m_timeLabelItems[k]->hide();
    m_timeLabelsDrawn = drawn;
    if (!m_timeGrid)
        m_timeGrid = new TimeGrid(Chart);
    // The pen is the left axis' own, so both directions of the grid look alike.
    m_timeGrid->setLines(LeftAxis->gridLinePen(), grid, plot);
}

void TMonitoring::XValMinDummyChange()
{
    // Only the text follows the arrow; the axis changes in XValMinExit when the arrow is let go.
    XValMin->setText(TwoDecimals(UpDownXValMin->value() / 1000.0));
}

void TMonitoring::XValMaxDummyChange()
{
    XValMax->setText(TwoDecimals(UpDownXValMax->value() / 1000.0));
}

void TMonitoring::TimeValDummyChange()
{
    TimeVal->setText(oneDecimal(UpDownSPD->value() / 1000.0));
    // Unlike the value range, the time labels follow while the arrow is still held, because they
    // are worked out from the field's text.
    BuildTimeAxisLabels();
}

void TMonitoring::UpDownSPDClick()
{
    TimeValExit();
}

void TMonitoring::UpDownZoomClick()
{
    // The text is written first because ZoomValExit reads the field and not the stepper.
    ZoomVal->setText(QString::number(UpDownZoom->value()));
    ZoomValExit();
}

} // namespace qvl
