/*
 * Builds and runs the modal dialog that asks which side of a differing setting wins, the table or
 * the drive. `ask` creates the dialog, fills in the parameter number and both values and runs it;
 * the value names are looked up when the window is shown, because they depend on what was filled
 * in after construction. Each button stores its Choice and closes the dialog, and only the one
 * towards the drive writes anything. `ask` then returns Choice and WriteResult before the dialog
 * goes out of scope.
 */
#include "identify/QVL_AUL.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "model/Language.h"
#include "platform/MessageService.h"

namespace qvl {

namespace {

const QString kSection = QStringLiteral("AULTimeUnit");

QLabel *makeLabel(QWidget *parent, const char *name, int x, int y, const QString &text = QString(),
                  bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    // The font is settled before this point, so adjustSize measures a bold label in bold.
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton *makeButton(QWidget *parent, const char *name, int x, int y, int w, int h,
                        const QString &text = QString())
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press the
    // focused one. QVLtoINV has the focus at the start, so a stray Enter would write to the drive.
    button->setAutoDefault(false);
    button->setGeometry(x, y, w, h);
    return button;
}

// No layout manages these labels, so a new text does not resize them. The width worked out in
// ApplyAULTimeUnitLanguage relies on each label fitting its text.
void setLabelText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

} // namespace

TAULTimeUnit::TAULTimeUnit(QWidget *owner, int kind) : QDialog(owner), Kind(kind)
{
    setObjectName(QStringLiteral("AULTimeUnit"));
    setWindowTitle(QStringLiteral("AUL"));
    // CustomizeWindowHint drops the default title bar hints, so the title, the system menu and the
    // close button have to be named one by one.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Set before the children are made, since they inherit it and are measured with it.
    setFont(QFont(QStringLiteral("Tahoma")));
    resize(554, 283);

    Label1 = makeLabel(this, "Label1", 24, 24, QString(), true);
    Label4 = makeLabel(this, "Label4", 40, 45, QStringLiteral("QVL"));
    Label5 = makeLabel(this, "Label5", 68, 42, QStringLiteral(":"));
    Label6 = makeLabel(this, "Label6", 75, 45);
    Label7 = makeLabel(this, "Label7", 40, 60, QStringLiteral("INV"));
    Label8 = makeLabel(this, "Label8", 68, 57, QStringLiteral(":"));
    Label9 = makeLabel(this, "Label9", 75, 60);
    QVLtoINV = makeButton(this, "QVLtoINV", 24, 83, 177, 25);
    Label2 = makeLabel(this, "Label2", 40, 114, QString(), true);
    INVtoQVL = makeButton(this, "INVtoQVL", 24, 147, 177, 25);
    Label3 = makeLabel(this, "Label3", 40, 178, QString(), true);
    Cancel = makeButton(this, "Cancel", 24, 211, 89, 25, QStringLiteral("Cancel"));
    Label10 = makeLabel(this, "Label10", 40, 242, QString(), true);
    setTabOrder(QVLtoINV, INVtoQVL);
    setTabOrder(INVtoQVL, Cancel);
    QVLtoINV->setFocus();

    connect(QVLtoINV, &QPushButton::clicked, this, &TAULTimeUnit::QVLtoINVClick);
    connect(INVtoQVL, &QPushButton::clicked, this, &TAULTimeUnit::INVtoQVLClick);
    connect(Cancel, &QPushButton::clicked, this, &TAULTimeUnit::CancelClick);

    FormCreate();
}

void TAULTimeUnit::FormCreate()
{
    // Uses the size set in the constructor, so it has to run after resize. The width found later
    // does not move the window again.
    move(Placement::mainWindow().place(size()));
}

// Runs on each show and each activation. That is harmless because the texts and sizes are set
// outright and nothing is added.
void TAULTimeUnit::FormActivate()
{
    ApplyAULTimeUnitLanguage();
}

void TAULTimeUnit::ApplyAULTimeUnitLanguage()
{
    // For Kind 1 the title is "AUL" and the first button reads "AUL (QVL) -> AUL (INV) ?"; for
    // Kind 2 "F519" stands in those places.
    const QString name = AulTimeUnitName(Kind);
    setWindowTitle(name);
    QVLtoINV->setText(name + QStringLiteral(" (QVL) -> ") + name + QStringLiteral(" (INV) ?"));
    INVtoQVL->setText(name + QStringLiteral(" (INV) -> ") + name + QStringLiteral(" (QVL) ?"));

    const AulValueNames names = AulTimeUnitValueNames(Kind, TableValue, DriveValue);
    setLabelText(Label6, names.tableName);
    setLabelText(Label9, names.driveName);

    const QString cancelText =
        LangText(kSection, QStringLiteral("Label_Cancel"),
                 QStringLiteral("If necessary, reboot is required. (Inverter Communication is impossible)"));
    if (Kind == 2) {
        setLabelText(Label1, LangText(kSection, QStringLiteral("Label_TimeUnit1"),
                                      QStringLiteral("Acc./dec. time unit (F519) set value and Inverter value are "
                                                     "different.")));
        setLabelText(Label2, LangText(kSection, QStringLiteral("Label_TimeUnit2"),
                                      QStringLiteral("Modify time unit settings of the Inverter.")));
        setLabelText(Label3, LangText(kSection, QStringLiteral("Label_TimeUnit3"),
                                      QStringLiteral("Initialize Parameter Table according to time unit settings "
                                                     "of the Inverter.")));
        // The F519 captions are longer than the AUL ones, so the 177 pixels from the constructor
        // are widened.
        QVLtoINV->resize(215, QVLtoINV->height());
        INVtoQVL->resize(215, INVtoQVL->height());
    } else {
        setLabelText(Label1, LangText(kSection, QStringLiteral("Label_AUL1"),
                                      QStringLiteral("Torque characteristic (AUL) value and Inverter value are "
                                                     "different.")));
        setLabelText(Label2, LangText(kSection, QStringLiteral("Label_AUL2"),
                                      QStringLiteral("Modify torque characteristic of the Inverter.")));
        setLabelText(Label3, LangText(kSection, QStringLiteral("Label_AUL3"),
                                      QStringLiteral("Initialize Parameter Table according to torque "
                                                     "characteristic of the Inverter.")));
    }
    setLabelText(Label10, cancelText);

    // The four sentences decide the width, as translations differ in length: with the widest at
    // 400 pixels the window becomes 520 wide. The height stays as it was, and the user can change
    // neither.
    int widest = 0;
    for (const QLabel *l : {Label1, Label2, Label3, Label10})
        widest = qMax(widest, l->width());
    setFixedSize(widest + 120, height());
}

// Writes while the dialog is still open and then closes it with Choice 1 even when the write
// failed, so whoever asked must look at WriteResult as well.
void TAULTimeUnit::QVLtoINVClick()
{
    WriteResult = AulTimeUnitWriteDrive(Kind, ParaComNo, TableValue);
    Choice = 1;
    accept();
}

// Nothing is written here; the caller has to act on Choice 2. WriteResult keeps its initial 0, so
// it has a meaning only with Choice 1.
void TAULTimeUnit::INVtoQVLClick()
{
    Choice = 2;
    accept();
}

// Esc and the close button reject the dialog without passing here; they count as cancelled because
// Choice starts at 0.
void TAULTimeUnit::CancelClick()
{
    Choice = 0;
    reject();
}

void TAULTimeUnit::showEvent(QShowEvent *event)
{
    // The texts stand before the window is first seen.
    FormActivate();
    QDialog::showEvent(event);
}

void TAULTimeUnit::changeEvent(QEvent *event)
{
    // The event comes when the window gains activation and also when it loses it; isActiveWindow
    // lets only the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    QDialog::changeEvent(event);
}

AulTimeUnitAnswer QtAulTimeUnitDialog::ask(const AulTimeUnitQuestion &question)
{
    // The owner is held in a QPointer: once it has been destroyed the pointer is null and the
    // dialog opens without a parent.
    TAULTimeUnit dialog(m_owner, question.Kind);
    dialog.ParaComNo = question.ParaComNo;
    dialog.TableValue = question.TableValue;
    dialog.DriveValue = question.DriveValue;
    dialog.exec();
    return {dialog.Choice, dialog.WriteResult};
}

} // namespace qvl
