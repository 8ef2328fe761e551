/*
 * Builds the environment options dialog and moves values between its controls and the shared store
 * QVLOption. The constructor makes the tabs, wires the enabling rules and ends in FormCreate,
 * which translates, sizes and fills the dialog through FormShow. Edits stay in the controls until
 * OK: accept checks the numeric fields with FormCloseQuery and then writes the store with
 * applyToStore, while reject writes nothing. boxOptions, upDownOptions and swatchOptions pair
 * controls with store members, and filling, factory reset and storing run over these same pairs.
 * The flags m_filling, m_checking and m_closing keep the dialog's own changes from setting off
 * rules and field checks.
 */
#include "app/QVL_EnvOpDialog.h"
#include "model/TypeData.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/MemberLogin.h"
#include "app/ParametersView.h"
#include "app/QVL_Main.h"
#include "monitor/MonitorTriggerRun.h"
#include "monitor/QVL_Mon.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/ValueHelpers.h"
#include "platform/HiddenCommands.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "state/AppState.h"
#include "state/OptionFields.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

namespace {

const QString kOptions = QStringLiteral("Options");

template <typename W>
W *named(W *w, const char *name)
{
    // Hands back the same pointer, so a control is made, named and assigned in one expression. A
    // null name gives an empty object name, which the unnamed captions of the swatch rows rely on.
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    return named(new QLabel(text, parent), name);
}

QCheckBox *check(const char *name, const QString &text, QWidget *parent)
{
    return named(new QCheckBox(text, parent), name);
}

QLabel *title(const char *name, const QString &text, QWidget *parent)
{
    QLabel *l = label(name, text, parent);
    // The label's own font is copied and only its weight changed, so a heading keeps the desktop's
    // family and size.
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A line of a tab: a label, a field and its up-down (or another control).
QHBoxLayout *row(std::initializer_list<QWidget *> widgets)
{
    // The layout has no parent here; the caller must add it to a tab's layout, which then owns it.
    // The left margin sets the line in under its heading, and the stretch at the end keeps the
    // controls at the left.
    auto *h = new QHBoxLayout;
    h->setContentsMargins(16, 0, 0, 0);
    for (QWidget *w : widgets)
        h->addWidget(w);
    h->addStretch(1);
    return h;
}

// A maxLength of 0 leaves the line edit's own limit in force.
QLineEdit *field(const char *name, QWidget *parent, int maxLength = 0)
{
    auto *e = named(new QLineEdit(parent), name);
    e->setFixedWidth(64);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// The point nearest the middle of a text where it may break.
QString wrapOnce(const QString &text)
{
    // The built-in read-error text has 61 characters, so the middle is 30. Its spaces at 27 and 34
    // lie 3 and 4 away, so the line breaks at 27, after "Read". Of two spaces equally near, the
    // earlier one wins, because only a smaller distance replaces the best.
    const qsizetype middle = text.size() / 2;
    qsizetype best = -1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u' ' && (best < 0 || qAbs(i - middle) < qAbs(best - middle)))
            best = i;
    if (best < 0)
        return text;
    // The space itself becomes the line break, so the text keeps its length.
    QString t = text;
    t[best] = u'\n';
    return t;
}

} // namespace

// --- OptionUpDown ------------------------------------------------------------

OptionUpDown::OptionUpDown(const QString &name, const OptionInt &range, QLineEdit *buddy, QWidget *parent)
    : QWidget(parent), Min(range.Min), Max(range.Max), Increment(range.Increment), m_buddy(buddy)
{
    setObjectName(name);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {m_up, m_down}) {
        b->setFixedSize(16, 11);
        // Pressing an arrow leaves the focus where it is. Otherwise each press would take it out
        // of the number field and set off that field's check.
        b->setFocusPolicy(Qt::NoFocus);
        // A held arrow keeps sending clicks, and so keeps stepping.
        b->setAutoRepeat(true);
        v->addWidget(b);
    }
    QObject::connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    QObject::connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
    // Set directly, not through setPosition: the field beside the arrows stays empty and OnChange
    // is not called. The text first appears when showValues sets the position.
    m_position = range.Position;
}

void OptionUpDown::setPosition(int position)
{
    position = qBound(Min, position, Max);
    // The field's text is rewritten even when the position stays the same, which puts a typed
    // variant back into plain form. OnChange runs only for a real change and after the text is
    // set, so code that needs its effect in any case must call it itself, as showValues and
    // checkField do for the factor.
    const bool changed = position != m_position;
    m_position = position;
    if (m_buddy)
        m_buddy->setText(QString::number(position));
    if (changed && OnChange)
        OnChange();
}

void OptionUpDown::step(int direction)
{
    // A step past the end stops at the limit: with Max 100 and Increment 10, a step up from 95
    // asks for 105 and gives 100.
    setPosition(m_position + direction * Increment);
}

// --- ColorSwatch ---------------------------------------------------------------

ColorSwatch::ColorSwatch(const QString &name, QWidget *parent) : QFrame(parent)
{
    setObjectName(name);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFixedSize(41, 17);
}

void ColorSwatch::setColor(BgrColor color)
{
    // Only the lower 24 bits are kept, so 0xFF123456 is held as 0x123456 and Color() gives back a
    // plain three-byte value.
    m_color = color & 0xFFFFFF;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent *e)
{
    {
        // The inner block ends this painter before QFrame::paintEvent opens its own, since a
        // widget may have only one active painter. The fill comes first so that the frame is drawn
        // over it and stays visible.
        QPainter p(this);
        p.fillRect(rect(), BgrToColor(m_color));
    }
    QFrame::paintEvent(e);
}

void ColorSwatch::mousePressEvent(QMouseEvent *e)
{
    // Qt sends a press ahead of a double-click, so OnClick would already run on the first press of
    // a double-click. In this dialog a swatch therefore has either OnClick or OnDblClick set, not
    // both.
    if (e->button() == Qt::LeftButton && OnClick)
        OnClick();
    QFrame::mousePressEvent(e);
}

void ColorSwatch::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
    // The base class handles a double-click by calling mousePressEvent, so a set OnClick runs from
    // here too.
    QFrame::mouseDoubleClickEvent(e);
}

// --- The dialog --------------------------------------------------------------------

TQVLOptionDialog::TQVLOptionDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("QVLOption"));
    setWindowTitle(QStringLiteral("Environment Options"));
    // CustomizeWindowHint switches off the default window hints, so the title bar offers just what
    // is listed: the title, the system menu and the close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    // The colour choice is a replaceable function, so the dialog's logic does not depend on the
    // colour box. QColorDialog returns an invalid colour when the user cancels, and that becomes
    // nullopt, which pickColor takes as "no change".
    PickColor = [this](const QColor &start) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(start, this);
        if (!c.isValid())
            return std::nullopt;
        return c;
    };

    auto *outer = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), "PageControl1");
    outer->addWidget(PageControl1);

    // Tab 1 "Startup/Comm."
    TabSheet1 = named(new QWidget, "TabSheet1");
    {
        auto *v = new QVBoxLayout(TabSheet1);
        Label4 = title("Label4", QStringLiteral("Startup Option"), TabSheet1);
        StartLang = check("StartLang", QStringLiteral("Display last selected Language"), TabSheet1);
        StartInv = check("StartInv", QStringLiteral("Display last selected Inverter"), TabSheet1);
        PrinterChk = check("PrinterChk", QStringLiteral("Check Printer Connection"), TabSheet1);
        MemberLogin = check("MemberLogin", QStringLiteral("Check the Latest Web data"), TabSheet1);
        Label1 = title("Label1", QStringLiteral("Communication Options"), TabSheet1);
        TypCapChk = check("TypCapChk", QStringLiteral("Check Inverter Type-Form"), TabSheet1);
        EEPWriteEnable = check("EEPWriteEnable", QStringLiteral("Export to EEPROM"), TabSheet1);
        WriteNotChgPara = check("WriteNotChgPara", QStringLiteral("Export 'Change' Parameters only"), TabSheet1);
        ParaErrDisp = check("ParaErrDisp", QStringLiteral("Display Communication Error"), TabSheet1);
        ParaResult = check("ParaResult", QStringLiteral("Display Communication Result"), TabSheet1);
        CompMsgDisp = check("CompMsgDisp", QStringLiteral("Display Comparison Message"), TabSheet1);
        CompResult = check("CompResult", QStringLiteral("Display Comparison Result"), TabSheet1);
        ReadError = check("ReadError",
                          QStringLiteral("If Parameter Import is Read Error, Restore the original value"), TabSheet1);
        SUMode = check("SUMode", QStringLiteral("Use Maintenance Mode"), TabSheet1);
        Label14 = label("Label14", QStringLiteral("* Using the Maintenance Mode related to the inverter control."),
                        TabSheet1);
        Label15 = label("Label15", QStringLiteral("  Please do not check except for the case of being required."),
                        TabSheet1);
        // The two warning lines turn red through a copy of their own palette, so the remaining
        // colours still follow the desktop.
        for (QLabel *l : {Label14, Label15}) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, Qt::red);
            l->setPalette(p);
        }
        DefBtn = named(new QPushButton(QStringLiteral("Restore to factory settings"), TabSheet1), "DefBtn");
        v->addWidget(Label4);
        for (QWidget *w : {static_cast<QWidget *>(StartLang), static_cast<QWidget *>(StartInv),
                           static_cast<QWidget *>(PrinterChk), static_cast<QWidget *>(MemberLogin)})
            v->addLayout(row({w}));
        v->addWidget(Label1);
        for (QCheckBox *c : {TypCapChk, EEPWriteEnable, WriteNotChgPara, ParaErrDisp, ParaResult, CompMsgDisp,
                             CompResult, ReadError})
            v->addLayout(row({c}));
        // The frame ties the maintenance switch to its two warning lines, apart from the ordinary
        // communication options above it.
        auto *frame = named(new QFrame(TabSheet1), "Bevel6");
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        auto *fv = new QVBoxLayout(frame);
        fv->addWidget(SUMode);
        fv->addWidget(Label14);
        fv->addWidget(Label15);
        v->addWidget(frame);
        v->addStretch(1);
        auto *b = new QHBoxLayout;
        b->addStretch(1);
        b->addWidget(DefBtn);
        v->addLayout(b);
    }
    PageControl1->addTab(TabSheet1, QStringLiteral("Startup/Comm."));

    // Tab 2 "File/Parameter"
    TabSheet2 = named(new QWidget, "TabSheet2");
    {
        auto *v = new QVBoxLayout(TabSheet2);
        Label22 = title("Label22", QStringLiteral("File Options"), TabSheet2);
        SaveNotChgPara = check("SaveNotChgPara", QStringLiteral("Save 'Change' Parameters only"), TabSheet2);
        Label_SaveNot1 = label("Label_SaveNot1",
                               QStringLiteral("Please do not check, if you use parameter change support tool."),
                               TabSheet2);
        Label_SaveNot2 = label("Label_SaveNot2", QStringLiteral("Error will occur."), TabSheet2);
        ParaSkipSave = check("ParaSkipSave", QStringLiteral("Save Comm./Comp. Result"), TabSheet2);
        FileRegist = check("FileRegist", QStringLiteral("Regist file-type"), TabSheet2);
        Label2 = title("Label2", QStringLiteral("Parameter Table Options"), TabSheet2);
        ParaEnt = check("ParaEnt", QStringLiteral("Move to Cell on Enter Key"), TabSheet2);
        Label3 = label("Label3", QStringLiteral("Times of Undo Max."), TabSheet2);
        Edit1 = field("Edit1", TabSheet2);
        // The up-down takes its limits, its increment and its first position from the store as it
        // stands when the dialog is built.
        UndoMaxSet = new OptionUpDown(QStringLiteral("UndoMaxSet"), QVLOption.UndoMaxSet, Edit1, TabSheet2);
        ParaShipment = check("ParaShipment", QStringLiteral("Shipment (Default) Value"), TabSheet2);
        ParaDisp = check("ParaDisp", QStringLiteral("Prioritize 'Display' information on the DSP file."), TabSheet2);
        Label18 = label("Label18", QStringLiteral("Clear the file with uncheck."), TabSheet2);
        v->addWidget(Label22);
        v->addLayout(row({SaveNotChgPara}));
        v->addLayout(row({Label_SaveNot1}));
        v->addLayout(row({Label_SaveNot2}));
        v->addLayout(row({ParaSkipSave}));
        v->addLayout(row({FileRegist}));
        v->addWidget(Label2);
        v->addLayout(row({ParaEnt}));
        v->addLayout(row({Label3, Edit1, UndoMaxSet}));
        v->addLayout(row({ParaShipment}));
        v->addLayout(row({ParaDisp}));
        v->addLayout(row({Label18}));
        v->addStretch(1);
    }
    PageControl1->addTab(TabSheet2, QStringLiteral("File/Parameter"));

    // Tab 3 "Key Pad/Monitoring"
    TabSheet3 = named(new QWidget, "TabSheet3");
    {
        auto *v = new QVBoxLayout(TabSheet3);
        Label19 = title("Label19", QStringLiteral("Key Pad Options"), TabSheet3);
        Label20 = label("Label20", QStringLiteral("LED Display Timer"), TabSheet3);
        Edit7 = field("Edit7", TabSheet3);
        LedDispTime = new OptionUpDown(QStringLiteral("LedDispTime"), QVLOption.LedDispTime, Edit7, TabSheet3);
        DisconAlarm = check("DisconAlarm", QStringLiteral("Display Panel Disconnection Alarm"), TabSheet3);
        Label5 = title("Label5", QStringLiteral("Monitoring Options"), TabSheet3);
        Label9 = label("Label9", QStringLiteral("Back Color"), TabSheet3);
        MonCB = new ColorSwatch(QStringLiteral("MonCB"), TabSheet3);
        Label10 = label("Label10", QStringLiteral("Terminal Signal Level"), TabSheet3);
        Edit2 = field("Edit2", TabSheet3);
        TBValSet = new OptionUpDown(QStringLiteral("TBValSet"), QVLOption.TBValSet, Edit2, TabSheet3);
        FreeUnitMon = check("FreeUnitMon", QStringLiteral("Use Free Unit"), TabSheet3);
        // Edit9 shows the factor as text and takes at most 6 characters. It is not tied to its
        // up-down directly; Edit9DmyChange fills it.
        Edit9 = field("Edit9", TabSheet3, 6);
        Edit9Dmy = field("Edit9Dmy", TabSheet3);
        // ValMulti counts in whole steps and writes that raw number into the field it is tied to.
        // This hidden field takes the number, so the user sees only the factor in Edit9.
        Edit9Dmy->hide();
        ValMulti = new OptionUpDown(QStringLiteral("ValMulti"), QVLOption.ValMulti, Edit9Dmy, TabSheet3);
        Label26 = label("Label26", QStringLiteral("Nunmbers of All Recording Points"), TabSheet3);
        Edit4 = field("Edit4", TabSheet3);
        MonRecPoint = new OptionUpDown(QStringLiteral("MonRecPoint"), QVLOption.MonRecPoint, Edit4, TabSheet3);
        CntMon = check("CntMon", QStringLiteral("Continuous Monitoring"), TabSheet3);
        Label16 = label("Label16", QStringLiteral("Record Time"), TabSheet3);
        Edit5 = field("Edit5", TabSheet3);
        CntMonTime = new OptionUpDown(QStringLiteral("CntMonTime"), QVLOption.CntMonTime, Edit5, TabSheet3);
        Label17 = label("Label17", QStringLiteral("Sampling Time"), TabSheet3);
        Edit6 = field("Edit6", TabSheet3);
        CntMonSmp = new OptionUpDown(QStringLiteral("CntMonSmp"), QVLOption.CntMonSmp, Edit6, TabSheet3);
        MonAlrmDisp = check("MonAlrmDisp", QStringLiteral("Display Alarm"), TabSheet3);
        MonTripDisp = check("MonTripDisp", QStringLiteral("Display Trip"), TabSheet3);
        MonTripDataDisp = check("MonTripDataDisp", QStringLiteral("Display Datas at Trip"), TabSheet3);
        MonInvDrive = check("MonInvDrive", QStringLiteral("Inverter RUN/STOP contorl"), TabSheet3);
        Label_MonInv1 = label("Label_MonInv1", QStringLiteral("RUN:[Shift]+[F9]"), TabSheet3);
        Label_MonInv2 = label("Label_MonInv2", QStringLiteral("STOP:[F9]"), TabSheet3);
        MonKeep = check("MonKeep", QStringLiteral("Keep Monitor Setup"), TabSheet3);
        v->addWidget(Label19);
        v->addLayout(row({Label20, Edit7, LedDispTime}));
        v->addLayout(row({DisconAlarm}));
        v->addWidget(Label5);
        v->addLayout(row({Label9, MonCB}));
        v->addLayout(row({Label10, Edit2, TBValSet}));
        v->addLayout(row({FreeUnitMon, Edit9, ValMulti}));
        v->addLayout(row({Label26, Edit4, MonRecPoint}));
        // The box groups the continuous monitoring switch with the two times that CntMonClick
        // enables and disables with it.
        auto *shape = named(new QFrame(TabSheet3), "CntMonShape");
        shape->setFrameStyle(QFrame::Box | QFrame::Plain);
        auto *sv = new QVBoxLayout(shape);
        sv->addWidget(CntMon);
        sv->addLayout(row({Label16, Edit5, CntMonTime}));
        sv->addLayout(row({Label17, Edit6, CntMonSmp}));
        v->addWidget(shape);
        v->addLayout(row({MonAlrmDisp}));
        v->addLayout(row({MonTripDisp}));
        v->addLayout(row({MonTripDataDisp}));
        v->addLayout(row({MonInvDrive, Label_MonInv1, Label_MonInv2}));
        v->addLayout(row({MonKeep}));
        v->addStretch(1);
    }
    PageControl1->addTab(TabSheet3, QStringLiteral("Key Pad/Monitoring"));

    // Tab 4 "Member Login"
    TabSheet4 = named(new QWidget, "TabSheet4");
    {
        auto *g = new QGridLayout(TabSheet4);
        Label43 = title("Label43", QStringLiteral("Member Login"), TabSheet4);
        Label44 = label("Label44", QStringLiteral("User ID"), TabSheet4);
        Label45 = label("Label45", QStringLiteral("Password"), TabSheet4);
        Label46 = label("Label46", QStringLiteral("URL"), TabSheet4);
        Userid = named(new QLineEdit(TabSheet4), "Userid");
        Password = named(new QLineEdit(TabSheet4), "Password");
        // What is typed is shown masked; applyToStore still reads the real text.
        Password->setEchoMode(QLineEdit::Password);
        URL = named(new QLineEdit(TabSheet4), "URL");
        // The address is for reading only: FormShow fills it from the store and applyToStore does
        // not write it back.
        URL->setReadOnly(true);
        g->addWidget(Label43, 0, 0, 1, 2);
        g->addWidget(Label44, 1, 0);
        g->addWidget(Userid, 1, 1);
        g->addWidget(Label45, 2, 0);
        g->addWidget(Password, 2, 1);
        g->addWidget(Label46, 3, 0);
        g->addWidget(URL, 3, 1);
        g->setRowStretch(4, 1);
    }
    PageControl1->addTab(TabSheet4, QStringLiteral("Member Login"));

    // Tab 5 "Master's": design texts, not translated.
    TabSheet5 = named(new QWidget, "TabSheet5");
    {
        auto *v = new QVBoxLayout(TabSheet5);
        MainteClear = check("MainteClear", QStringLiteral("Maintenance mode release at \"New\"."), TabSheet5);
        DispBuffer = check("DispBuffer", QStringLiteral("Display the Buffer Table."), TabSheet5);
        Button1 = named(new QPushButton(QStringLiteral("Set default colors"), TabSheet5), "Button1");
        Label8 = title("Label8", QStringLiteral("Parameter Table"), TabSheet5);
        // Makes the swatch, stores it in the member passed by reference and adds its row at once.
        // The order of the calls among the other addLayout calls is therefore the order on the
        // tab.
        auto swatchRow = [&](ColorSwatch *&s, const char *name, const char *text) {
            s = new ColorSwatch(QString::fromLatin1(name), TabSheet5);
            v->addLayout(row({label(nullptr, QString::fromLatin1(text), TabSheet5), s}));
        };
        v->addLayout(row({MainteClear}));
        v->addLayout(row({DispBuffer}));
        v->addLayout(row({Button1}));
        v->addWidget(Label8);
        swatchRow(PSTextC, "PSTextC", "Setting Value Text Color.");
        swatchRow(PSCellC, "PSCellC", "Setting Value Cell Color.");
        swatchRow(PNTextC, "PNTextC", "Other Value Text Color.");
        swatchRow(PNCellC, "PNCellC", "Other Value Cell Color.");
        swatchRow(PSlctTextC, "PSlctTextC", "Selected Value Text Color.");
        CheckBox2 = check("CheckBox2", QStringLiteral("Current/Voltage Cell Color."), TabSheet5);
        // Built without swatchRow because its caption is the check box CheckBox2 and not a plain
        // label.
        PCVCellC = new ColorSwatch(QStringLiteral("PCVCellC"), TabSheet5);
        v->addLayout(row({CheckBox2, PCVCellC}));
        CheckBox3 = check("CheckBox3", QStringLiteral("Get Current/Voltage Base using On-Line"), TabSheet5);
        WinHelpSlct = check("WinHelpSlct", QStringLiteral("Use WinHelp as Parameter Help"), TabSheet5);
        v->addLayout(row({CheckBox3}));
        v->addLayout(row({WinHelpSlct}));
        Label11 = title("Label11", QStringLiteral("Monitoring"), TabSheet5);
        v->addWidget(Label11);
        Label21 = label("Label21", QStringLiteral("Communication Speed Margins (ms)."), TabSheet5);
        ComSpMarg = named(new QSpinBox(TabSheet5), "ComSpMarg");
        // The range has to be set before showValues gives the box its value. A spin box cuts a
        // value to its range, which is 0 to 99 until told otherwise, so a larger stored number
        // would be lost.
        ComSpMarg->setRange(QVLOption.ComSpMarg.Min, QVLOption.ComSpMarg.Max);
        v->addLayout(row({Label21, ComSpMarg}));
        Label6 = label("Label6", QStringLiteral("Communication Check Times."), TabSheet5);
        ComChkTimes = named(new QSpinBox(TabSheet5), "ComChkTimes");
        ComChkTimes->setRange(QVLOption.ComChkTimes.Min, QVLOption.ComChkTimes.Max);
        v->addLayout(row({Label6, ComChkTimes}));
        swatchRow(WaitMsgC, "WaitMsgC", "\"Waiting for Trigger\" Color.");
        swatchRow(CTimeC, "CTimeC", "Time Value Color on Chart.");
        swatchRow(CErrC, "CErrC", "Error Counter Color on Chart.");
        CheckBox1 = check("CheckBox1", QStringLiteral("0 Value when Commnunication Error"), TabSheet5);
        v->addLayout(row({CheckBox1}));
        v->addStretch(1);
    }
    PageControl1->addTab(TabSheet5, QStringLiteral("Master's"));

    auto *buttons = new QDialogButtonBox(this);
    OkBtn = named(buttons->addButton(QDialogButtonBox::Ok), "OkBtn");
    CancelBtn = named(buttons->addButton(QDialogButtonBox::Cancel), "CancelBtn");
    outer->addWidget(buttons);
    // The clicks are connected directly and the button box's own accepted and rejected signals are
    // left unconnected, so one click runs accept or reject once.
    connect(OkBtn, &QPushButton::clicked, this, &TQVLOptionDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TQVLOptionDialog::reject);
    // A click on OK or Cancel leaves the focus in the field: Cancel never
    // checks it, OK checks every field at once.
    for (QPushButton *b : {OkBtn, CancelBtn}) {
        // Push buttons in a dialog are auto-default unless this is switched off, and the dialog
        // could then pick one of them as the button that Enter presses.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
    }
    for (QPushButton *b : {DefBtn, Button1})
        b->setAutoDefault(false);

    // The enabling rules follow a box however it changes: a click, the
    // keyboard, an assistive tool. While the dialog shows a set of values
    // (showValues) no rule runs box by box; the rules run once afterwards.
    const auto ruleOf = [this](QCheckBox *box, void (TQVLOptionDialog::*rule)()) {
        // toggled also fires when code changes a box, so a rule that ticks another box sets off
        // that box's rule as well. The chain ends because toggled needs a real change and the
        // rules only ever tick a box, never untick one.
        connect(box, &QCheckBox::toggled, this, [this, rule] {
            if (!m_filling)
                (this->*rule)();
        });
    };
    for (QCheckBox *c : {ParaResult, CompResult, ReadError, ParaSkipSave})
        ruleOf(c, &TQVLOptionDialog::ParaResultClick);
    ruleOf(CompMsgDisp, &TQVLOptionDialog::CompMsgDispClick);
    ruleOf(FreeUnitMon, &TQVLOptionDialog::FreeUnitMonClick);
    ruleOf(CntMon, &TQVLOptionDialog::CntMonClick);
    ruleOf(MonTripDisp, &TQVLOptionDialog::MonTripDispClick);
    ruleOf(MonInvDrive, &TQVLOptionDialog::MonInvDriveClick);
    ruleOf(DispBuffer, &TQVLOptionDialog::DispBufferClick);
    connect(DefBtn, &QPushButton::clicked, this, [this] { DefBtnClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    offWhileHidden(*this, {OkBtn, CancelBtn, DefBtn, Button1});
    // A step of the factor's arrows changes the hidden number; this carries the change over to the
    // visible Edit9.
    ValMulti->OnChange = [this] { Edit9DmyChange(); };

    // Colour pickers: a double-click, a single click for the selected-value text.
    for (ColorSwatch *s : {MonCB, PSTextC, PSCellC, PNTextC, PNCellC, PCVCellC, WaitMsgC, CTimeC, CErrC})
        s->OnDblClick = [this, s] { pickColor(s); };
    // One click is enough here, so this swatch leaves OnDblClick unset.
    PSlctTextC->OnClick = [this] { pickColor(PSlctTextC); };

    // The order matters twice: Edit1Exit and its siblings pick their entry by position, and
    // FormCloseQuery checks and reports the fields in this order. The last value marks the factor
    // field, whose text is not a plain integer and is checked by other rules.
    m_allFields = {{Edit1, UndoMaxSet, false}, {Edit7, LedDispTime, false}, {Edit2, TBValSet, false},
                   {Edit5, CntMonTime, false}, {Edit6, CntMonSmp, false},  {Edit9, ValMulti, true},
                   {Edit4, MonRecPoint, false}};
    // The lambda keeps its own copy of the entry, so it does not depend on the loop variable.
    // Enter checks a field through returnPressed and leaves the focus in it; leaving the field is
    // caught by the event filter.
    for (const Field &f : m_allFields) {
        f.edit->installEventFilter(this);
        connect(f.edit, &QLineEdit::returnPressed, this, [this, f] { checkField(f); });
    }

    // Has to come last: it translates, measures and fills controls from all the tabs, and filling
    // already uses the rules' targets and the up-downs' callbacks.
    FormCreate();
}

TQVLOptionDialog::~TQVLOptionDialog()
{
    // The buffer view is made without a parent, so nothing else in this dialog frees it. If it was
    // never opened, the pointer is null and delete does nothing.
    delete m_bufferView;
}

void TQVLOptionDialog::FormCreate()
{
    // The Member Login tab belongs to a start-up that logged in to the
    // member site; the Master's tab follows the master mode (FormShow).
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet4), MemberLoginRan);

    // The texts go in before anything is measured, because the size hints below must be those of
    // the translated captions.
    ApplyOptionsLanguage();
    layout()->activate();
    // The height is the larger of a base built on the OK button and what the layout asks for. With
    // a button 25 high the base is 482 + 25 + 12 = 519; a layout that needs 600 gets 600.
    int height = qMax(482 + OkBtn->sizeHint().height() + 12, sizeHint().height());
    // The English texts need a taller first tab: the read-error option takes two lines.
    if (App.LanguageName == QLatin1String("English")) {
        // The wrapped option needs room for a second line. The extra 17 is added to the height and
        // kept in m_extraHeight, and the box's minimum height is taken after its text was wrapped,
        // so that the hint counts both lines.
        m_extraHeight = 17;
        ReadError->setText(wrapOnce(ReadError->text()));
        ReadError->setMinimumHeight(ReadError->sizeHint().height());
        height += m_extraHeight;
    }
    setMinimumSize(376, 480);
    // Never narrower than its texts need in the desktop's font.
    resize(qMax(388, sizeHint().width()), height);
    // Centred on a width of 640, at the top: a dialog 388 wide starts at (640 - 388) / 2 = 126. It
    // must follow resize, since it uses the final width.
    move((640 - width()) / 2, 0);
    FormShow();
    PageControl1->setCurrentWidget(TabSheet1);
}

void TQVLOptionDialog::ApplyOptionsLanguage()
{
    // The English text goes along with each lookup as the default for LangText.
    auto text = [](const char *key, const char *def) {
        return LangText(kOptions, QString::fromLatin1(key), QString::fromUtf8(def));
    };
    setWindowTitle(text("Form", "Environment Options"));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet1), text("Tab1", "Startup/Comm."));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet2), text("Tab2", "File/Parameter"));
    PageControl1->setTabText(PageControl1->indexOf(TabSheet3), text("Tab3", "Key Pad/Monitoring"));
    // The fourth tab is looked up under "Tab5", so the number in a key is not the tab's position.
    // The Master's tab is not looked up and keeps its caption.
    PageControl1->setTabText(PageControl1->indexOf(TabSheet4), text("Tab5", "Member Login"));
    struct Text {
        QWidget *w;
        const char *key;
        const char *english;
    };
    // The keys follow the language texts' own numbering, not the names of the controls: Label4
    // takes "Label1", and Label1 takes "Label2". Matching them up by name would swap captions. The
    // URL caption and the Master's tab have no entry here and keep the texts given in the
    // constructor.
    const Text texts[] = {
        {Label4, "Label1", "Startup Option"},
        {StartLang, "Check11", "Display last selected Language"},
        {StartInv, "Check12", "Display last selected Inverter"},
        {PrinterChk, "Check13", "Check Printer Connection"},
        {TypCapChk, "Check14", "Check Inverter Type-Form"},
        {MemberLogin, "Check15", "Check the Latest Web data"},
        {Label1, "Label2", "Communication Options"},
        {EEPWriteEnable, "Check21", "Export to EEPROM"},
        {WriteNotChgPara, "Check22", "Export 'Change' Parameters only"},
        {ParaErrDisp, "Check23", "Display Communication Error"},
        {ParaResult, "Check24", "Display Communication Result"},
        {CompMsgDisp, "Check25", "Display Comparison Message"},
        {CompResult, "Check26", "Display Comparison Result"},
        {SUMode, "Check27", "Use Maintenance Mode"},
        {ReadError, "Check28", "If Parameter Import is Read Error, Restore the original value"},
        {Label14, "Label21", "* Using the Maintenance Mode related to the inverter control."},
        {Label15, "Label22", "  Please do not check except for the case of being required."},
        {DefBtn, "Button", "Restore to factory settings"},
        {Label22, "Label3", "File Options"},
        {SaveNotChgPara, "Check31", "Save 'Change' Parameters only"},
        {Label_SaveNot1, "Label45", "Please do not check, if you use parameter change support tool."},
        {Label_SaveNot2, "Label46", "Error will occur."},
        {ParaSkipSave, "Check32", "Save Comm./Comp. Result"},
        {FileRegist, "Check33", "Regist file-type"},
        {Label2, "Label4", "Parameter Table Options"},
        {ParaEnt, "Check41", "Move to Cell on Enter Key"},
        {Label3, "Label41", "Times of Undo Max."},
        {ParaShipment, "Check42", "Shipment (Default) Value"},
        {ParaDisp, "Check43", "Prioritize 'Display' information on the DSP file."},
        {Label18, "Check44", "Clear the file with uncheck."},
        {Label19, "Label5", "Key Pad Options"},
        {Label20, "Label51", "LED Display Timer"},
        {DisconAlarm, "CheckF", "Display Panel Disconnection Alarm"},
        {Label5, "Label6", "Monitoring Options"},
        {Label9, "Label61", "Back Color"},
        {Label10, "Label7", "Terminal Signal Level"},
        {FreeUnitMon, "Check8", "Use Free Unit"},
        {Label26, "Label26", "Nunmbers of All Recording Points"},
        {CntMon, "Check9", "Continuous Monitoring"},
        {Label16, "Label91", "Record Time"},
        {Label17, "Label92", "Sampling Time"},
        {MonInvDrive, "CheckA", "Inverter RUN/STOP contorl"},
        {Label_MonInv1, "LabelA1", "RUN:[Shift]+[F9]"},
        {Label_MonInv2, "LabelA2", "STOP:[F9]"},
        {MonAlrmDisp, "CheckB", "Display Alarm"},
        {MonTripDisp, "CheckC", "Display Trip"},
        {MonTripDataDisp, "CheckD", "Display Datas at Trip"},
        {MonKeep, "CheckE", "Keep Monitor Setup"},
        {Label43, "Label43", "Member Login"},
        {Label44, "Label44", "User ID"},
        // Label45 is the note under "Save 'Change' Parameters only": the
        // password's label has a key of its own.
        {Label45, "Label47", "Password"},
    };
    for (const Text &t : texts) {
        const QString s = text(t.key, t.english);
        // Labels and buttons share no base class with setText, so the kind is found at run time.
        // Check boxes and push buttons both pass as QAbstractButton; a control of another kind
        // added to the table would be skipped silently.
        if (auto *l = qobject_cast<QLabel *>(t.w))
            l->setText(s);
        else if (auto *b = qobject_cast<QAbstractButton *>(t.w))
            b->setText(s);
    }
}

// Pairs the check boxes with their store members. FormShow takes the tick and the enabled state
// through this list, and applyToStore writes both back, so a new check box missing here would be
// neither filled nor saved.
QList<TQVLOptionDialog::BoxOption> TQVLOptionDialog::boxOptions() const
{
    using O = TQVLOption;
    // In the order the store takes them: their click handlers run in it.
    return {
        {StartLang, &O::StartLang},     {StartInv, &O::StartInv},         {PrinterChk, &O::PrinterChk},
        {TypCapChk, &O::TypCapChk},     {MemberLogin, &O::MemberLogin},   {EEPWriteEnable, &O::EEPWriteEnable},
        {WriteNotChgPara, &O::WriteNotChgPara}, {ParaErrDisp, &O::ParaErrDisp}, {ParaResult, &O::ParaResult},
        {CompMsgDisp, &O::CompMsgDisp}, {CompResult, &O::CompResult},     {SUMode, &O::SUMode},
        {ReadError, &O::ReadError},     {SaveNotChgPara, &O::SaveNotChgPara}, {ParaSkipSave, &O::ParaSkipSave},
        {FileRegist, &O::FileRegist},   {ParaEnt, &O::ParaEnt},           {ParaShipment, &O::ParaShipment},
        {ParaDisp, &O::ParaDisp},       {DisconAlarm, &O::DisconAlarm},   {MonKeep, &O::MonKeep},
        {FreeUnitMon, &O::FreeUnitMon}, {CntMon, &O::CntMon},             {MonInvDrive, &O::MonInvDrive},
        {MonAlrmDisp, &O::MonAlrmDisp}, {MonTripDisp, &O::MonTripDisp},   {MonTripDataDisp, &O::MonTripDataDisp},
        {MainteClear, &O::MainteClear}, {DispBuffer, &O::DispBuffer},     {CheckBox2, &O::CheckBox2},
        {CheckBox3, &O::CheckBox3},     {WinHelpSlct, &O::WinHelpSlct},   {CheckBox1, &O::CheckBox1},
    };
}

// The two spin boxes of the Master's tab are not in this list, as they are of another class;
// showValues, applyToStore and Button1Click handle them by name.
QList<TQVLOptionDialog::UpDownOption> TQVLOptionDialog::upDownOptions() const
{
    using O = TQVLOption;
    return {{UndoMaxSet, &O::UndoMaxSet}, {LedDispTime, &O::LedDispTime}, {TBValSet, &O::TBValSet},
            {ValMulti, &O::ValMulti},     {MonRecPoint, &O::MonRecPoint}, {CntMonTime, &O::CntMonTime},
            {CntMonSmp, &O::CntMonSmp}};
}

// MonCB is the one swatch here that is not on the Master's tab, so Button1Click has to leave it
// out.
QList<TQVLOptionDialog::SwatchOption> TQVLOptionDialog::swatchOptions() const
{
    using O = TQVLOption;
    return {{MonCB, &O::MonCB},   {PSTextC, &O::PSTextC},       {PSCellC, &O::PSCellC},
            {PNTextC, &O::PNTextC}, {PNCellC, &O::PNCellC},     {PSlctTextC, &O::PSlctTextC},
            {PCVCellC, &O::PCVCellC}, {WaitMsgC, &O::WaitMsgC}, {CTimeC, &O::CTimeC},
            {CErrC, &O::CErrC}};
}

// Puts a set of values into the controls without touching the store. With factory set, MainteClear
// and DispBuffer keep their present ticks. The caller must run the enabling rules afterwards.
void TQVLOptionDialog::showValues(const TQVLOption &o, bool factory)
{
    // While this is set, a changing box runs no rule, so a stored tick at DispBuffer does not open
    // the buffer window just because the dialog is filled. The old value comes back when the
    // function ends, however it ends.
    const QScopedValueRollback filling(m_filling, true);
    for (const BoxOption &b : boxOptions())
        if (!factory || (b.w != MainteClear && b.w != DispBuffer))
            b.w->setChecked((o.*b.option).Checked());
    for (const UpDownOption &u : upDownOptions())
        u.w->setPosition((o.*u.option).Position);
    ComSpMarg->setValue(o.ComSpMarg.Position);
    ComChkTimes->setValue(o.ComChkTimes.Position);
    // ValMulti reports only real changes. At the first filling its position already equals the
    // stored one, so without this call Edit9 would stay empty.
    Edit9DmyChange();
    for (const SwatchOption &c : swatchOptions())
        c.w->setColor(o.*c.option);
}

void TQVLOptionDialog::FormShow()
{
    const TQVLOption &o = QVLOption;
    showValues(o, false);
    // The stored enabled states come first and the rules at the end of this method have the last
    // word, since they depend on the ticks and on the current parameter set.
    for (const BoxOption &b : boxOptions())
        b.w->setEnabled((o.*b.option).Enabled);
    Userid->setText(o.Userid);
    Password->setText(o.Password);
    URL->setText(o.URL);
    // A master code opens the Master's tab; the master mode's end closes it.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet5), Access.MasterMode);
    // The dialog widens until every shown tab's caption fits.
    const QMargins margins = layout()->contentsMargins();
    // Measured after the Master's tab was shown or hidden, so that only visible tabs count. A tab
    // bar of 400 with margins of 9 on both sides needs 400 + 9 + 9 + 4 = 422; a dialog already
    // that wide is left as it is.
    const int tabsWidth = PageControl1->tabBar()->sizeHint().width() + margins.left() + margins.right() + 4;
    if (width() < tabsWidth)
        resize(tabsWidth, height());

    // The fields now show stored values, so an error left from earlier input no longer counts.
    FieldInvalid = false;
    // CompMsgDispClick and MonTripDispClick are not needed here: ParaResultClick mends the case of
    // both comparison boxes being off, and UpdateMonitorAlarmOptions also sets the trip data box.
    MonInvDriveClick();
    FreeUnitMonClick();
    CntMonClick();
    UpdateMonitorAlarmOptions();
    ParaResultClick();
}

// Runs only after FormCloseQuery found the fields in order, because it takes the up-downs'
// positions and does not look at the typed texts again.
void TQVLOptionDialog::applyToStore()
{
    TQVLOption &o = QVLOption;
    // The tick is stored even for a disabled box, so the choice is still there when the box
    // becomes available again.
    for (const BoxOption &b : boxOptions()) {
        (o.*b.option).Enabled = b.w->isEnabled();
        (o.*b.option).setChecked(b.w->isChecked());
    }
    for (const UpDownOption &u : upDownOptions())
        (o.*u.option).Position = u.w->Position();
    if (o.UndoMaxSet.Position != o.LastUndoMax)
        o.LastUndoMax = o.UndoMaxSet.Position;
    // Stored with a decimal point whatever the user's setting is; only the text on screen follows
    // App.DecimalComma.
    o.Edit9 = factorText(o.ValMulti.Position, false);
    o.ComSpMarg.Position = ComSpMarg->value();
    o.ComChkTimes.Position = ComChkTimes->value();
    for (const SwatchOption &c : swatchOptions())
        o.*c.option = c.w->Color();
    o.Userid = Userid->text();
    o.Password = Password->text();
    // Called once the store's members hold the new set, so that its work is based on the values
    // just chosen and not on the old ones.
    o.FormClose();
    // The monitoring window takes the layout of the monitoring mode chosen.
    if (Monitoring) {
        // SetContinuousLayout is a function that takes the window, while the normal layout is a
        // method of the window itself. Monitoring is null when there is no such window, and then
        // there is nothing to lay out.
        if (o.CntMon.Checked())
            SetContinuousLayout(*Monitoring);
        else
            Monitoring->SetNormalLayout();
    }
    // The parameter help follows its format option at once.
    if (Main)
        Main->SetParaHelpFile();
}

// --- Enabling rules -----------------------------------------------------------------

void TQVLOptionDialog::UpdateMonitorAlarmOptions()
{
    // An index of -1 means that the current parameter set does not have this parameter. The alarm
    // option depends on FC91 and the two trip options on FC90. Only the enabled states change; the
    // ticks stay.
    MonAlrmDisp->setEnabled(FindParameterIndex(QStringLiteral("FC91")) != -1);
    if (FindParameterIndex(QStringLiteral("FC90")) == -1) {
        MonTripDisp->setEnabled(false);
        MonTripDataDisp->setEnabled(false);
    } else {
        MonTripDisp->setEnabled(true);
        // The trip data box needs both the parameter and a ticked trip box.
        MonTripDataDisp->setEnabled(MonTripDisp->isChecked());
    }
}

void TQVLOptionDialog::ParaResultClick()
{
    // The save option is greyed only while both result windows are switched on; with one of them
    // off it can be chosen.
    ParaSkipSave->setEnabled(!(ParaResult->isChecked() && CompResult->isChecked()));
    // A non-zero Option1 in the type information overrides the line above and keeps the save
    // option available. It is read anew at each run of the rule.
    if (IniFile(App.TypeInfoIniPath).readInteger(QStringLiteral("Setup"), QStringLiteral("Option1"), 0) != 0)
        ParaSkipSave->setEnabled(true);
    // At least one of the two comparison outputs stays on. Unticking the result while the message
    // is off ticks the message; CompMsgDispClick does the same in the other direction.
    if (!CompResult->isChecked() && !CompMsgDisp->isChecked())
        CompMsgDisp->setChecked(true);
}

void TQVLOptionDialog::CompMsgDispClick()
{
    // Unticking the message while the result is off as well would leave a comparison without any
    // output, so the result is ticked in its place.
    if (!CompMsgDisp->isChecked() && !CompResult->isChecked()) {
        CompResult->setChecked(true);
        // The result option's own rule, as a click on it would run it.
        ParaResultClick();
    }
}

void TQVLOptionDialog::FreeUnitMonClick()
{
    // Only the controls are greyed. The factor keeps its value, and OK still checks and stores it.
    Edit9->setEnabled(FreeUnitMon->isChecked());
    ValMulti->setEnabled(FreeUnitMon->isChecked());
}

void TQVLOptionDialog::CntMonClick()
{
    const bool on = CntMon->isChecked();
    // The list mixes labels, line edits and up-downs; the casts give it the one element type that
    // a braced list in a loop needs.
    for (QWidget *w : {static_cast<QWidget *>(Label16), static_cast<QWidget *>(Edit5),
                       static_cast<QWidget *>(CntMonTime), static_cast<QWidget *>(Label17),
                       static_cast<QWidget *>(Edit6), static_cast<QWidget *>(CntMonSmp)})
        w->setEnabled(on);
}

void TQVLOptionDialog::MonTripDispClick()
{
    // Looks only at the tick, not at FC90. Where both rules run, UpdateMonitorAlarmOptions must
    // therefore come second, or the data box could be enabled without the parameter.
    MonTripDataDisp->setEnabled(MonTripDisp->isChecked());
}

void TQVLOptionDialog::MonInvDriveClick()
{
    // The two key hints are hidden rather than greyed, so the keys are mentioned only while the
    // option is ticked.
    Label_MonInv1->setVisible(MonInvDrive->isChecked());
    Label_MonInv2->setVisible(MonInvDrive->isChecked());
}

// --- Numeric fields -------------------------------------------------------------------

void TQVLOptionDialog::showBox(int message)
{
    // Only message 67 can be replaced, by the model's own text for invalid input if there is one.
    // The caption works alike, with message 0 as the fallback.
    const QString text = message == 67 && !Model.InvalidInputMessage.isEmpty() ? Model.InvalidInputMessage
                                                                                : Msg(message);
    const QString caption = Model.MsgBoxCaption.isEmpty() ? Msg(0) : Model.MsgBoxCaption;
    showMessage(text, caption, MsgIcon::Error, MsgButtons::Ok, Placement::screen640());
}

bool TQVLOptionDialog::checkField(const Field &f)
{
    // The box takes the focus from the field: that leaving is no new check.
    if (m_checking)
        return !FieldInvalid;
    // Both setFocus and the message box below can take the focus from a field, and the event
    // filter would then start a second check inside this one. Such a nested call returns at once
    // with the last known result.
    m_checking = true;
    // The factor check gets no limits from here, while the integer check gets the up-down's Min
    // and Max. Both get the present position along with the typed text.
    const OptionFieldCheck r = f.factor
                                   ? checkFactorField(f.edit->text(), f.upDown->Position(), App.DecimalComma)
                                   : checkIntegerField(f.edit->text(), f.upDown->Position(), f.upDown->Min,
                                                       f.upDown->Max, App.DecimalComma);
    if (r.failed()) {
        // The focus goes back before the box opens. A field on a tab that is not showing, or one
        // greyed by its option, cannot take it, so then only the message appears.
        if (r.focusBack && f.edit->isVisible() && f.edit->isEnabled())
            f.edit->setFocus();
        showBox(r.message);
        // setPosition writes the plain number into the field, so the text to show has to be set
        // after it. When the check gives no text, both the typed text and the position stay as
        // they are.
        if (!r.fieldText.isEmpty()) {
            f.upDown->setPosition(r.position);
            f.edit->setText(r.fieldText);
        }
        FieldInvalid = true;
    } else {
        // Taking the value also tidies the field: a position of 7 is shown as "7", however it was
        // typed.
        f.upDown->setPosition(r.position);
        // A factor typed in another form but with the same value is no change for the up-down, so
        // Edit9 has to be rewritten here.
        if (f.factor)
            Edit9DmyChange();
        FieldInvalid = false;
    }
    m_checking = false;
    return !r.failed();
}

// The number is the entry's place in m_allFields, not the number in the name: Edit7 is entry 1 and
// Edit4 is entry 6. Reordering that table means changing these seven methods too.
bool TQVLOptionDialog::Edit1Exit() { return checkField(m_allFields[0]); }
bool TQVLOptionDialog::Edit7Exit() { return checkField(m_allFields[1]); }
bool TQVLOptionDialog::Edit2Exit() { return checkField(m_allFields[2]); }
bool TQVLOptionDialog::Edit5Exit() { return checkField(m_allFields[3]); }
bool TQVLOptionDialog::Edit6Exit() { return checkField(m_allFields[4]); }
bool TQVLOptionDialog::Edit9Exit() { return checkField(m_allFields[5]); }
bool TQVLOptionDialog::Edit4Exit() { return checkField(m_allFields[6]); }

void TQVLOptionDialog::Edit9DmyChange()
{
    // The position is turned into the factor's text with the decimal sign the user works with.
    Edit9->setText(factorText(ValMulti->Position(), App.DecimalComma));
}

void TQVLOptionDialog::keyPressEvent(QKeyEvent *e)
{
    // A line edit passes Enter on after it has sent returnPressed, and QDialog would then press
    // its default button. Enter stops here, so it only checks the field; other keys, Esc among
    // them, keep their usual effect.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TQVLOptionDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving a field for another control of the dialog checks it; the
    // dialog losing the focus to another window, or closing, does not.
    if (event->type() == QEvent::FocusOut && isVisible() && !m_closing) {
        // ActiveWindowFocusReason stands for a change to another window, and PopupFocusReason for
        // a popup such as the field's own context menu. In both cases the user has not finished
        // with the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            for (const Field &f : m_allFields)
                if (f.edit == watched)
                    checkField(f);
    }
    // The event is only watched: the field still gets it and can end its editing as usual.
    return QDialog::eventFilter(watched, event);
}

bool TQVLOptionDialog::FormCloseQuery()
{
    // OK leaves the focus where it was: what a field or a spin box shows is
    // taken as if the user had left it.
    bool ok = true;
    // The loop does not stop at the first error, so each bad field gets its message and its
    // correction in one go. FieldInvalid holds only the last field's outcome, so the overall
    // result is kept in ok.
    for (const Field &f : m_allFields)
        if (!checkField(f))
            ok = false;
    // A spin box may still hold typed text it has not turned into a value, and OK does not take
    // its focus away. interpretText makes value() match what is shown.
    for (QSpinBox *spin : {ComSpMarg, ComChkTimes})
        spin->interpretText();
    // The port is released whatever the field checks gave, even when the dialog then stays open.
    closePort();
    return ok;
}

void TQVLOptionDialog::closePort()
{
    ReleaseCommPort();
}

void TQVLOptionDialog::accept()
{
    // With a bad field the dialog stays open and nothing at all is stored, not even the valid
    // part.
    if (!FormCloseQuery())
        return;
    // The store is written before the dialog closes, so whoever waits for its result finds the new
    // options in place.
    applyToStore();
    // Hiding the dialog takes the focus from the field; the flag keeps that from being checked as
    // if the user had left it.
    m_closing = true;
    QDialog::accept();
    m_closing = false;
}

void TQVLOptionDialog::reject()
{
    // Esc and the title bar's close button end here as well as Cancel. The fields are not checked,
    // so a half-typed number cannot hold the dialog open.
    closePort();
    m_closing = true;
    QDialog::reject();
    m_closing = false;
}

void TQVLOptionDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The button box makes OK the default at every showing; Enter is the
    // fields' own, so no button looks as if it answered it.
    OkBtn->setDefault(false);
    // The shared flag is cleared at each showing, not just when the dialog is made.
    MainData.ParaTableAct = false;
}

// --- Buttons and effects ------------------------------------------------------------------

void TQVLOptionDialog::DefBtnClick()
{
    // Changes only what the dialog shows; the store follows on OK, and Cancel keeps the old
    // options. The user ID, the password and the two boxes left out by the factory flag are not
    // reset.
    showValues(FactoryOptions(), true);
    MonInvDriveClick();
    FreeUnitMonClick();
    CntMonClick();
    // This must run before UpdateMonitorAlarmOptions, which disables the trip data box again when
    // FC90 is missing. The rules are called by hand because showValues kept them quiet.
    MonTripDispClick();
    UpdateMonitorAlarmOptions();
    ParaResultClick();
}

void TQVLOptionDialog::Button1Click()
{
    // The Master's tab: its colours, its four switches and its numbers.
    const TQVLOption &f = FactoryOptions();
    // MonCB belongs to the monitoring tab and keeps the colour chosen there.
    for (const SwatchOption &c : swatchOptions())
        if (c.w != MonCB)
            c.w->setColor(f.*c.option);
    // No filling flag is needed here: these four boxes have no enabling rule that a changed tick
    // could set off.
    for (const BoxOption &b : boxOptions())
        if (b.w == CheckBox1 || b.w == CheckBox2 || b.w == CheckBox3 || b.w == WinHelpSlct)
            b.w->setChecked((f.*b.option).Checked());
    ComSpMarg->setValue(f.ComSpMarg.Position);
    ComChkTimes->setValue(f.ComChkTimes.Position);
}

void TQVLOptionDialog::DispBufferClick()
{
    // Closing the view unticks the box, which leads back here through toggled. Returning at once
    // keeps the view from being shown again.
    if (!DispBuffer->isChecked())
        return;
    if (!m_bufferView) {
        m_bufferView = new TParametersView;
        // The close of the view also switches the option off in the store directly, without
        // waiting for OK, so a later Cancel does not bring it back.
        m_bufferView->onClosed = [this] {
            DispBuffer->setChecked(false);
            QVLOption.DispBuffer.setChecked(false);
        };
    }
    // The view is made once and used again, so its content has to be brought up to date before
    // each showing.
    m_bufferView->refresh();
    if (Main)
        m_bufferView->placeUnder(Main);
    m_bufferView->show();
}

void TQVLOptionDialog::pickColor(ColorSwatch *swatch)
{
    if (!PickColor)
        return;
    // Cancelling the choice leaves the swatch as it was. A chosen colour changes only the swatch;
    // applyToStore takes it over on OK.
    if (const std::optional<QColor> c = PickColor(BgrToColor(swatch->Color())))
        swatch->setColor(ColorToBgr(*c));
}

} // namespace qvl
