/*
 * Shows the link settings in a modal dialog and moves them between the controls and the shared
 * store RSset. Handlers follow one pattern: takeControls copies the controls into the store, a
 * check or preset works on the store, and showStore copies it back. OK and the window's close
 * button check the fields, save and release the port, while Cancel and Esc load the saved settings
 * again. m_checking keeps focus changes from starting a check inside another, and m_detecting
 * keeps the window open while the search for the drive runs.
 */
#include "comm/QVL_COM.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "comm/CommSetup.h"
#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "comm/PortDirectory.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "platform/HiddenCommands.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/ResetForTests.h"
#include "state/AppState.h"
#include "state/SharedActions.h"

namespace qvl {

// The pointer turns null by itself when the owner deletes the dialog, so showRSset then builds a
// new one instead of using a dead one.
QPointer<TRSset> RSsetForm;
static const ResetForTests rssetFormReset([] { delete RSsetForm.data(); });

namespace {

const QString kSection = QStringLiteral("RS232C");

// The position in this list is stored in RSset.CommSpeed and later given to lineSettingsAt as an
// index, so the order must not change on its own.
const char *const kSpeedItems[] = {"   1,200", "   2,400", "   4,800", "   9,600",
                                   " 19,200",  " 38,400",  " 57,600",  "115,200"};

QString text(const char *key, const char *def)
{
    return LangText(kSection, QString::fromLatin1(key), QString::fromLatin1(def));
}

template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Up-down arrows beside a field: a spin box whose own text is not shown.
class UpDown final : public QSpinBox {
public:
    UpDown(int low, int high, bool wrap, QWidget *parent) : QSpinBox(parent)
    {
        setRange(low, high);
        setWrapping(wrap);
        lineEdit()->hide();
        setFixedWidth(18);
        // Clicking the arrows leaves the focus in the field beside them, so it does not end the
        // editing and start that field's check.
        setFocusPolicy(Qt::NoFocus);
    }
};

void setTextColour(QWidget *w, bool changed)
{
    // Labels, edit fields and buttons draw their text with different palette roles, so the three
    // are set together. The unchanged state takes the application's colours, which also undoes an
    // earlier blue.
    QPalette p = w->palette();
    const QColor c = changed ? QColor(Qt::blue) : QApplication::palette().color(QPalette::WindowText);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, changed ? QColor(Qt::blue) : QApplication::palette().color(QPalette::Text));
    p.setColor(QPalette::ButtonText, changed ? QColor(Qt::blue) : QApplication::palette().color(QPalette::ButtonText));
    w->setPalette(p);
}

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

} // namespace

TRSset::TRSset(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("RSset"));
    setWindowTitle(QStringLiteral("RS-232C Setup"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setModal(true);

    ProtocolGr1 = named(new QGroupBox(QStringLiteral("Protocol"), this), "ProtocolGr1");
    ProtocolItem0 = named(new QRadioButton(QStringLiteral("QUORVEL Inverter"), ProtocolGr1), "ProtocolItem0");
    ProtocolItem1 = named(new QRadioButton(QStringLiteral("MODBUS-RTU"), ProtocolGr1), "ProtocolItem1");
    ProtocolGroup = new QButtonGroup(this);
    ProtocolGroup->addButton(ProtocolItem0, 0);
    ProtocolGroup->addButton(ProtocolItem1, 1);
    auto *protocolLayout = new QVBoxLayout(ProtocolGr1);
    protocolLayout->addWidget(ProtocolItem0);
    protocolLayout->addWidget(ProtocolItem1);

    GroupBox1 = named(new QGroupBox(QStringLiteral("Inverter number"), this), "GroupBox1");
    AppendNo = named(new QCheckBox(QStringLiteral("Set number"), GroupBox1), "AppendNo");
    Douhou = named(new QCheckBox(QStringLiteral("Broadcast"), GroupBox1), "Douhou");
    IdNmb = named(new QLineEdit(GroupBox1), "IdNmb");
    IdNmb->setFixedWidth(48);
    // This one wraps: a step down from 0 gives 255, and a step up from 255 gives 0. The time-out's
    // arrows stop at their limits.
    UpDown1 = named(new UpDown(0, 255, true, GroupBox1), "UpDown1");
    auto *numberLayout = new QGridLayout(GroupBox1);
    numberLayout->addWidget(AppendNo, 0, 0);
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(0);
    idRow->addWidget(IdNmb);
    idRow->addWidget(UpDown1);
    idRow->addStretch();
    numberLayout->addLayout(idRow, 0, 1);
    numberLayout->addWidget(Douhou, 1, 0);

    GroupBox2 = named(new QGroupBox(QStringLiteral("Serial port"), this), "GroupBox2");
    ComboBox1 = named(new QComboBox(GroupBox2), "ComboBox1");
    (new QVBoxLayout(GroupBox2))->addWidget(ComboBox1);

    GroupBox4 = named(new QGroupBox(QStringLiteral("Time out"), this), "GroupBox4");
    Edit1 = named(new QLineEdit(QStringLiteral("200"), GroupBox4), "Edit1");
    Edit1->setFixedWidth(56);
    UpDown2 = named(new UpDown(CommDefaults::DelayMin, CommDefaults::DelayMax, false, GroupBox4), "UpDown2");
    // Set before the handlers are connected, so building the window does not write this value into
    // the store.
    UpDown2->setValue(CommDefaults::Delay);
    Label7 = named(new QLabel(QStringLiteral("(ms)"), GroupBox4), "Label7");
    auto *timeLayout = new QHBoxLayout(GroupBox4);
    timeLayout->setSpacing(0);
    timeLayout->addWidget(Edit1);
    timeLayout->addWidget(UpDown2);
    timeLayout->addSpacing(6);
    timeLayout->addWidget(Label7);
    timeLayout->addStretch();

    GroupBox3 = named(new QGroupBox(QStringLiteral("Communication setting"), this), "GroupBox3");
    Label41 = named(new QLabel(QStringLiteral("Baud rate"), GroupBox3), "Label41");
    CommSpeed = named(new QComboBox(GroupBox3), "CommSpeed");
    for (const char *s : kSpeedItems)
        CommSpeed->addItem(QString::fromLatin1(s));
    Label6 = named(new QLabel(QStringLiteral("(bps)"), GroupBox3), "Label6");
    Label42 = named(new QLabel(QStringLiteral("Parity"), GroupBox3), "Label42");
    CommParity = named(new QComboBox(GroupBox3), "CommParity");
    // The index is the value stored in RSset.CommParity; ApplyRSsetLanguage replaces the words by
    // position and leaves the order alone.
    CommParity->addItems({QStringLiteral("Non"), QStringLiteral("Even"), QStringLiteral("Odd")});
    auto *lineLayout = new QGridLayout(GroupBox3);
    lineLayout->addWidget(Label41, 0, 0);
    lineLayout->addWidget(CommSpeed, 0, 1);
    lineLayout->addWidget(Label6, 0, 2);
    lineLayout->addWidget(Label42, 1, 0);
    lineLayout->addWidget(CommParity, 1, 1);

    Button1 = named(new QPushButton(QStringLiteral("Use the Default value of selected drive"), this), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("Use the Parameter Table value"), this), "Button2");
    Button3 = named(new QPushButton(QStringLiteral("Check the value with connected drive"), this), "Button3");
    OkBtn = named(new QPushButton(QStringLiteral("OK"), this), "OkBtn");
    CancelBtn = named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn");
    // Otherwise Return pressed in a field could also press one of the buttons; now it just ends
    // the editing and runs the field's check.
    for (QPushButton *b : {Button1, Button2, Button3, OkBtn, CancelBtn})
        b->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    for (QWidget *w : {static_cast<QWidget *>(ProtocolGr1), static_cast<QWidget *>(GroupBox1),
                       static_cast<QWidget *>(GroupBox2), static_cast<QWidget *>(GroupBox4),
                       static_cast<QWidget *>(GroupBox3), static_cast<QWidget *>(Button1),
                       static_cast<QWidget *>(Button2), static_cast<QWidget *>(Button3)})
        layout->addWidget(w);
    layout->addSpacing(11);
    layout->addLayout(buttons);
    setFixedWidth(309);

    // The user's own actions; changes made from code run no handler.
    connect(ProtocolGroup, &QButtonGroup::idClicked, this, [](int id) { RSset.ProtocolGr1 = id; });
    // The station mode boxes however they change (a click, the keyboard, an
    // assistive tool); when the store shows itself the box already agrees
    // with it and nothing runs.
    connect(AppendNo, &QCheckBox::toggled, this, [this](bool on) {
        if (RSset.AppendNo == on)
            return;
        // The store must have the new state before the handler runs, because the handler ends in
        // showStore, which sets the box from the store.
        RSset.AppendNo = on;
        AppendNoClick();
    });
    connect(Douhou, &QCheckBox::toggled, this, [this](bool on) {
        if (RSset.Douhou == on)
            return;
        RSset.Douhou = on;
        DouhouClick();
    });
    // textEdited comes from typing and not from setText, so showStore can fill the field without
    // writing to the store.
    connect(IdNmb, &QLineEdit::textEdited, this, [](const QString &t) { RSset.IdNmb = t; });
    connect(IdNmb, &QLineEdit::editingFinished, this, [this] { IdNmbExit(); });
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int v) {
        // Equal values mean that the store already knows the number, and the text is left as it
        // is.
        if (RSset.UpDown1 == v)
            return;
        RSset.UpDown1 = v;
        RSset.IdNmb = QString::number(v);
        IdNmb->setText(RSset.IdNmb);
    });
    connect(Edit1, &QLineEdit::textEdited, this, [](const QString &t) { RSset.Edit1 = t; });
    connect(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1Exit(); });
    connect(UpDown2, &QSpinBox::valueChanged, this, [this](int v) {
        if (RSset.UpDown2 == v)
            return;
        RSset.UpDown2 = v;
        RSset.Edit1 = QString::number(v);
        Edit1->setText(RSset.Edit1);
    });
    // activated is sent for a choice by the user, not for setCurrentIndex or for refilling the
    // list, so the stored index survives both.
    connect(ComboBox1, &QComboBox::activated, this, [](int i) { RSset.ComboBox1.ItemIndex = i; });
    connect(CommSpeed, &QComboBox::activated, this, [](int i) { RSset.CommSpeed = i; });
    connect(CommParity, &QComboBox::activated, this, [](int i) { RSset.CommParity = i; });
    // A combo box has no editingFinished signal; eventFilter runs the check for these three when
    // the focus leaves or Return is pressed.
    for (QComboBox *box : {ComboBox1, CommSpeed, CommParity})
        box->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    offWhileHidden(*this, {Button1, Button2, Button3, OkBtn, CancelBtn});

    FormCreate();
}

void TRSset::FormCreate()
{
    // When the start is being given up, no port is tried and no settings are read; the window
    // keeps the English words set above.
    if (App.StartupAbort)
        return;
    ApplyRSsetLanguage();
    listPorts();
    LoadCommSettings();
    // Last, because it shows what the two calls before it have put into the store.
    showStore();
}

void TRSset::ApplyRSsetLanguage()
{
    setWindowTitle(text("Form", "RS-232C Setup"));
    ProtocolGr1->setTitle(text("Label5", "Protocol"));
    ProtocolItem0->setText(text("ProtocolItems1", "QUORVEL Inverter"));
    ProtocolItem1->setText(text("ProtocolItems2", "MODBUS-RTU"));
    GroupBox1->setTitle(text("Label1", "Inverter number"));
    AppendNo->setText(text("Check11", "Set number"));
    Douhou->setText(text("Check12", "Broadcast"));
    GroupBox2->setTitle(text("Label2", "Serial port"));
    GroupBox4->setTitle(text("Label3", "Time out"));
    GroupBox3->setTitle(text("Label4", "Communication setting"));
    Label41->setText(text("Label41", "Baud rate"));
    Label42->setText(text("Label42", "Parity"));
    CommParity->setItemText(0, text("ParityItems1", "Non"));
    CommParity->setItemText(1, text("ParityItems2", "Even"));
    CommParity->setItemText(2, text("ParityItems3", "Odd"));
    Button1->setText(text("ButtonQ1", "Use the Default value of selected drive"));
    Button2->setText(text("ButtonQ2", "Use the Parameter Table value"));
    Button3->setText(text("ButtonQ3", "Check the value with connected drive"));
    OkBtn->setText(text("Button1", "OK"));
    CancelBtn->setText(text("Button2", "Cancel"));
}

void TRSset::listPorts()
{
    // This closes the link's port and opens the devices one after another, so a port that was open
    // before the call is closed after it.
    ListCommPorts();
    const RSsetSettings &s = RSset;
    // Without a port the list keeps its previous items, disabled.
    if (s.PortCount > 0) {
        ComboBox1->clear();
        const QStringList devices = PortDevices(s.ComboBox1.Items);
        // Box and store must keep the same order, as the box's index is used directly as
        // ItemIndex. The device is added to the shown text only: the store keeps "COM3" where the
        // box says "COM3  (/dev/ttyUSB0)".
        for (int i = 0; i < s.ComboBox1.Items.size(); ++i) {
            const QString device = devices.value(i);
            ComboBox1->addItem(device.isEmpty() ? s.ComboBox1.Items[i]
                                                : QStringLiteral("%1  (%2)").arg(s.ComboBox1.Items[i], device));
        }
    }
    GroupBox2->setEnabled(s.ComboBox1.Enabled);
    ComboBox1->setEnabled(s.ComboBox1.Enabled);
}

void TRSset::showStore()
{
    const RSsetSettings &s = RSset;
    // A stored number without a button gives null here, and the choice shown before stays.
    if (QAbstractButton *b = ProtocolGroup->button(s.ProtocolGr1))
        b->setChecked(true);
    AppendNo->setChecked(s.AppendNo);
    Douhou->setChecked(s.Douhou);
    IdNmb->setText(s.IdNmb);
    IdNmb->setEnabled(s.IdNmbEnabled);
    UpDown1->setEnabled(s.IdNmbEnabled);
    {
        // The spin box limits what it is given: a stored 300 would become 255, and without the
        // block the handler would write 255 back over the stored number and text.
        const QSignalBlocker block(UpDown1);
        UpDown1->setValue(s.UpDown1);
    }
    // Without a port the old items are still shown, so the box keeps its own index and the store's
    // is not applied.
    ComboBox1->setCurrentIndex(s.PortCount > 0 ? s.ComboBox1.ItemIndex : ComboBox1->currentIndex());
    Edit1->setText(s.Edit1);
    {
        // Blocked for the same reason: a time-out outside the limits must not be replaced in the
        // store just by being shown.
        const QSignalBlocker block(UpDown2);
        UpDown2->setValue(s.UpDown2);
    }
    CommSpeed->setCurrentIndex(s.CommSpeed);
    CommParity->setCurrentIndex(s.CommParity);
}

void TRSset::takeControls()
{
    RSsetSettings &s = RSset;
    // checkedId is -1 when no button is checked; that is stored as 0, the first protocol.
    s.ProtocolGr1 = qMax(0, ProtocolGroup->checkedId());
    s.setAppendNo(AppendNo->isChecked());
    s.setDouhou(Douhou->isChecked());
    // The text is taken as typed, even if it is no number. UpDown1 and UpDown2 are not taken here,
    // so a typed number and the arrows' number may differ for a while.
    s.IdNmb = IdNmb->text();
    s.Edit1 = Edit1->text();
    // With no port listed, the box's index says nothing about a choice, and the stored one is
    // kept.
    if (s.PortCount > 0)
        s.ComboBox1.ItemIndex = ComboBox1->currentIndex();
    // An index of -1, nothing selected, is not stored; the setting before it stays.
    if (CommSpeed->currentIndex() >= 0)
        s.CommSpeed = CommSpeed->currentIndex();
    if (CommParity->currentIndex() >= 0)
        s.CommParity = CommParity->currentIndex();
}

void TRSset::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TRSset::FormShow()
{
    MainData.ParaTableAct = false;
    raise();
    // Takes away the blue that a preset or a search left when the window was last open.
    for (QWidget *w : {static_cast<QWidget *>(ProtocolGr1), static_cast<QWidget *>(AppendNo),
                       static_cast<QWidget *>(IdNmb), static_cast<QWidget *>(ComboBox1),
                       static_cast<QWidget *>(Label41), static_cast<QWidget *>(CommSpeed),
                       static_cast<QWidget *>(Label6), static_cast<QWidget *>(Label42),
                       static_cast<QWidget *>(CommParity)})
        setTextColour(w, false);
    RSsetSettings &s = RSset;
    // These are read from the controls before the settings are loaded again below, so they hold
    // what the window showed last. ShowChangedSettings compares against them.
    s.OldProtocol = qMax(0, ProtocolGroup->checkedId());
    s.OldAppendNo = AppendNo->isChecked();
    s.OldNumber = UpDown1->value();
    s.OldPort = ComboBox1->currentIndex();
    s.OldSpeed = CommSpeed->currentIndex();
    s.OldParity = CommParity->currentIndex();

    ApplyRSsetLanguage();
    listPorts();
    LoadCommSettings();
    showStore();
    // A preset button is usable only if the loaded presets have something for it, which is asked
    // anew at each showing.
    const PresetButtons presets = LoadDriveCommPresets();
    Button1->setEnabled(presets.typeDefaults);
    Button2->setEnabled(presets.tableSettings);
    OkBtn->setFocus();
    s.InputError = 0;
}

void TRSset::AppendNoClick()
{
    // The store's method of the same name works out what follows from the change; showStore then
    // brings the result to the controls, among them whether the number field is enabled.
    RSset.AppendNoClick();
    showStore();
}

void TRSset::DouhouClick()
{
    RSset.DouhouClick();
    showStore();
}

bool TRSset::runFieldCheck(QWidget *field, const std::function<bool()> &check)
{
    // The setFocus below can make another field lose the focus, and a message opened by a check
    // would do so too; both lead back here. The inner call reports true without checking, and the
    // outer one decides.
    if (m_checking)
        return true;
    m_checking = true;
    takeControls();
    const bool ok = check();
    // Shown after a failed check as well, since the check works on the store and the controls must
    // match what it left there.
    showStore();
    // Done while m_checking is still set, so the field that loses the focus now does not start a
    // check of its own.
    if (!ok)
        field->setFocus();
    m_checking = false;
    return ok;
}

void TRSset::IdNmbExit()
{
    runFieldCheck(IdNmb, [] { return CheckIdNmb(); });
}

void TRSset::Edit1Exit()
{
    runFieldCheck(Edit1, [] { return CheckEdit1(); });
}

void TRSset::ComboBox1Exit()
{
    runFieldCheck(ComboBox1, [] { return CheckPortField(); });
}

void TRSset::CommSpeedExit()
{
    runFieldCheck(CommSpeed, [this] {
        return CheckListText(itemsOf(CommSpeed), CommSpeed->currentText(), &RSset.CommSpeed);
    });
}

void TRSset::CommParityExit()
{
    runFieldCheck(CommParity, [this] {
        return CheckListText(itemsOf(CommParity), CommParity->currentText(), &RSset.CommParity);
    });
}

bool TRSset::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::FocusOut) {
        if (watched == ComboBox1)
            ComboBox1Exit();
        else if (watched == CommSpeed)
            CommSpeedExit();
        else if (watched == CommParity)
            CommParityExit();
    } else if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // Qt has separate codes for the main Return key and the keypad's Enter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ComboBox1)
                ComboBox1Exit();
            else if (watched == CommSpeed)
                CommSpeedExit();
            else if (watched == CommParity)
                CommParityExit();
        }
    }
    // The filter only listens: the event goes on, so the box still handles its focus and keys as
    // usual.
    return QDialog::eventFilter(watched, e);
}

bool TRSset::FormCloseQuery()
{
    // Closing from inside a check or during the search would take the window away from code that
    // is still using it.
    if (m_checking || m_detecting)
        return false;
    // Keeps focus changes during the full check from starting single field checks.
    m_checking = true;
    takeControls();
    const bool ok =
        CheckAllFields(CommSpeed->currentText(), itemsOf(CommSpeed), CommParity->currentText(), itemsOf(CommParity));
    showStore();
    m_checking = false;
    return ok;
}

void TRSset::FormClose()
{
    takeControls();
    QString error;
    // A failed save is logged and shown but does not stop the closing; the settings stay in the
    // store and are used until the program ends or loads them again.
    if (!SaveCommSettings(&error)) {
        logWarning(QStringLiteral("The link settings could not be written to %1: %2").arg(App.ProgramIniPath, error));
        ShowNotSaved(App.ProgramIniPath, error, Placement::screen640());
    }
    ReleaseCommPort();
}

void TRSset::closeEvent(QCloseEvent *e)
{
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
    // done is called directly because reject() is the Cancel path here and would load the saved
    // settings over the ones just taken. The caller of exec gets Rejected although the settings
    // were kept.
    QDialog::done(QDialog::Rejected);
}

void TRSset::OkBtnClick()
{
    if (m_detecting)
        return;
    // The link check opens the port from the store, so the shown values have to be there first.
    takeControls();
    Link.CommError = 0;
    // The result is not used: OK also closes the window when no drive answers. The call matters
    // for what it does on the way, enabling or disabling the drive commands.
    CheckCommunication();
    if (!FormCloseQuery())
        return;
    FormClose();
    accept();
}

void TRSset::CancelBtnClick()
{
    // The saved settings come back as they are, also a saved port that is
    // not listed now; nothing to check and nothing to write.
    if (m_detecting)
        return;
    LoadCommSettings();
    showStore();
    ReleaseCommPort();
    // The base class is named on purpose: the dialog's own reject() calls this method, and the two
    // would call each other without end.
    QDialog::reject();
}

// Qt calls this for the Esc key, which so behaves like the Cancel button.
void TRSset::reject()
{
    CancelBtnClick();
}

void TRSset::Button1Click()
{
    // Taken first, so that what was typed and is not replaced by the preset is still there when
    // showStore fills the controls.
    takeControls();
    ApplyTypeDefaultComms();
    showStore();
    // The blue only marks the difference; nothing is written until the window is closed with its
    // settings kept.
    ShowChangedSettings();
}

void TRSset::Button2Click()
{
    takeControls();
    ApplyTableComms();
    showStore();
    ShowChangedSettings();
}

void TRSset::Button3Click()
{
    if (m_detecting)
        return;
    takeControls();
    // A drive operation as any other: no command acts and the program does
    // not end while it runs.
    const SharedActions::DriveOperation operation(SharedActions::DriveWork::LinkSearch);
    // Set for the whole search, because the callback below lets events run: OK, Cancel, a second
    // search and a close request all return at once while it is set.
    m_detecting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The window takes no input while the detection runs, but repaints.
    const bool found = DetectDriveSettings([] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    // Override cursors are stacked, so this call must match the one setOverrideCursor above.
    QApplication::restoreOverrideCursor();
    m_detecting = false;
    if (found) {
        showStore();
        ShowChangedSettings();
    }
}

void TRSset::ShowChangedSettings()
{
    const RSsetSettings &s = RSset;
    setTextColour(ProtocolGr1, s.ProtocolGr1 != s.OldProtocol);
    // The number is compared, not the text, so a different spelling of the same number is no
    // change.
    setTextColour(IdNmb, s.UpDown1 != s.OldNumber);
    setTextColour(AppendNo, s.AppendNo != s.OldAppendNo);
    setTextColour(ComboBox1, s.ComboBox1.ItemIndex != s.OldPort);
    // One result colours the label, the box and the unit together: with 3 (9,600) before and 4
    // (19,200) now, the three turn blue.
    const bool speed = s.CommSpeed != s.OldSpeed;
    for (QWidget *w : {static_cast<QWidget *>(Label41), static_cast<QWidget *>(CommSpeed),
                       static_cast<QWidget *>(Label6)})
        setTextColour(w, speed);
    const bool parity = s.CommParity != s.OldParity;
    setTextColour(Label42, parity);
    setTextColour(CommParity, parity);
}

int showRSset(QWidget *owner)
{
    // The dialog is hidden on closing and used again, so a later call's `owner` has no effect
    // while it exists; FormShow brings the contents up to date.
    if (!RSsetForm)
        RSsetForm = new TRSset(owner);
    return RSsetForm->exec();
}

} // namespace qvl
