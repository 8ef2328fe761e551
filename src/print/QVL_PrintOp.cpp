/*
 * Edits the page setup in a modal dialog and keeps the shared PageSetup in step with its controls.
 * FormCreate loads the stored setup, fills the controls and corrects bad margins; from then on a
 * change of a control writes all of them back through storeControls. Leaving a field runs its
 * check through the event filter, and closing runs every check before the setup is saved.
 * m_loading holds back storing while the controls are being filled, and m_checking holds back new
 * checks while a message box is open. Two small sketches of the paper, one per orientation, show
 * where the margins lie.
 */
#include "print/QVL_PrintOp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

// Cleared by the destructor when it names the dialog being destroyed.
TPrintSetWindow *PrintSetWindow = nullptr;

namespace {

const QString kSection = QStringLiteral("PrintSet");

QStringList systemPrinters()
{
    return QPrinterInfo::availablePrinterNames();
}

} // namespace

// --- PaperSketch -------------------------------------------------------------

PaperSketch::PaperSketch(int width, int height, QWidget *parent) : QWidget(parent), m_paper(0, 0, width, height)
{
    // The widget is one pixel larger than the paper each way: a paper of 115 by 150 gives 116 by
    // 151.
    setFixedSize(width + 1, height + 1);
}

// One millimetre is one pixel. On the 115 by 150 paper a margin of 10 puts the top line at y = 10,
// the bottom line at 150 - 10 - 1 = 139 and the right line at x = 104. The 1 taken off makes a
// margin of 0 fall on the last pixel inside the paper.
int PaperSketch::linePosition(Side side) const
{
    const int m = m_margin[side];
    switch (side) {
    case Top: return m_paper.top() + m;
    case Bottom: return m_paper.top() + m_paper.height() - m - 1;
    case Left: return m_paper.left() + m;
    case Right: return m_paper.left() + m_paper.width() - m - 1;
    }
    return 0;
}

// Stores the margin and asks for a repaint; the line moves when paintEvent runs.
void PaperSketch::setMargin(Side side, int millimetres)
{
    m_margin[side] = millimetres;
    update();
}

// Red marks the margin whose field is being edited. The event filter switches it on, and
// marginExit switches it off once the value passes.
void PaperSketch::setHighlighted(Side side, bool red)
{
    m_red[side] = red;
    update();
}

void PaperSketch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(m_paper, Qt::white);
    p.setPen(Qt::black);
    // drawRect with a thin pen reaches one pixel past the rectangle's size, so it is made one
    // smaller to keep the frame on the paper.
    p.drawRect(m_paper.adjusted(0, 0, -1, -1));
    // Relies on the sides being numbered without a gap, with Top first and Right last.
    for (int s = Top; s <= Right; ++s) {
        p.setPen(m_red[s] ? Qt::red : Qt::black);
        const int v = linePosition(static_cast<Side>(s));
        if (s == Top || s == Bottom)
            p.drawLine(m_paper.left(), v, m_paper.right(), v);
        else
            p.drawLine(v, m_paper.top(), v, m_paper.bottom());
    }
}

// --- TPrintSetWindow ---------------------------------------------------------

TPrintSetWindow::TPrintSetWindow(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PrintSetWindow"));
    setWindowTitle(QStringLiteral("Page Setup"));
    setModal(true);
    // The font list, the printer list and the colour choice are held as functions, so others can
    // be put in their place. FormCreate asks for the two lists, so a replacement for them must be
    // set before it runs.
    FontNames = [] { return QFontDatabase::families(); };
    PrinterNames = [] { return systemPrinters(); };
    ChooseColor = [this](const QColor &initial) { return QColorDialog::getColor(initial, this); };

    auto named = [](QWidget *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto label = [&](const char *name, const char *text) {
        auto *l = new QLabel(QString::fromLatin1(text), this);
        named(l, name);
        return l;
    };
    auto check = [&](const char *name, const char *text) {
        auto *c = new QCheckBox(QString::fromLatin1(text), this);
        named(c, name);
        return c;
    };
    // Makes a number field and hooks it to the event filter, which sees its focus changes and
    // Enter.
    auto edit = [&](const char *name) {
        auto *e = new QLineEdit(this);
        named(e, name);
        e->setMaximumWidth(60);
        e->installEventFilter(this);
        return e;
    };

    Label15 = label("Label15", "Paper");
    Label1 = label("Label1", "Size");
    Label16 = label("Label16", "Orientation");
    Label13 = label("Label13", "Printer");
    PSize = new QComboBox(this);
    named(PSize, "PSize");
    // The row chosen here is stored as PaperIndex, so the order of the names carries meaning.
    PSize->addItems(paperNames());
    PSize->installEventFilter(this);
    POrientP = new QRadioButton(QStringLiteral("Portrait"), this);
    named(POrientP, "POrientP");
    POrientL = new QRadioButton(QStringLiteral("Landscape"), this);
    named(POrientL, "POrientL");
    PrinterName = new QComboBox(this);
    named(PrinterName, "PrinterName");
    Property = new QPushButton(QStringLiteral("Property"), this);
    named(Property, "Property");
    // The same paper upright and lying; the orientation handlers show one and hide the other.
    Shape1 = new PaperSketch(115, 150, this);
    named(Shape1, "Shape1");
    Shape2 = new PaperSketch(150, 115, this);
    named(Shape2, "Shape2");

    Label18 = label("Label18", "Items");
    DayPrint = check("DayPrint", "Date");
    TimePrint = check("TimePrint", "Time");
    TypeFormPrint = check("TypeFormPrint", "Selected Inverter's Type-Form");
    CpuPrint = check("CpuPrint", "CPU Ver.");
    PageNoPrint = check("PageNoPrint", "Page No.");
    CommentPrint = check("CommentPrint", "Comments");
    Edit1 = new QLineEdit(this);
    named(Edit1, "Edit1");
    // The limit also cuts a longer comment set by the program, and storeControls then stores the
    // shortened text.
    Edit1->setMaxLength(kCommentMaxLength);
    Label20 = label("Label20", "90 characters max.");
    ClearValue = check("ClearValue", "Clear 'Set Value'");
    DBFontColor = new QPushButton(QStringLiteral("'Set Value' Color"), this);
    named(DBFontColor, "DBFontColor");
    Panel1 = label("Panel1", "Value");
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setMinimumWidth(60);
    // Lets a double click on the sample open the colour choice.
    Panel1->installEventFilter(this);

    Label17 = label("Label17", "Detail");
    Label2 = label("Label2", "Top margins");
    Label3 = label("Label3", "Bottom margins");
    Label4 = label("Label4", "Left margins");
    Label5 = label("Label5", "Right margins");
    Label10 = label("Label10", "Hight of Cells");
    Label19 = label("Label19", "Font");
    Label11 = label("Label11", "Font size");
    TopMarg = edit("TopMarg");
    BottomMarg = edit("BottomMarg");
    LeftMarg = edit("LeftMarg");
    RightMarg = edit("RightMarg");
    DBHeight = edit("DBHeight");
    DBFont = new QComboBox(this);
    named(DBFont, "DBFont");
    DBFont->setEditable(true);
    // A typed name is left for the check at leaving and does not become an entry of the list.
    DBFont->setInsertPolicy(QComboBox::NoInsert);
    DBFont->installEventFilter(this);
    DBFontSize = new QComboBox(this);
    named(DBFontSize, "DBFontSize");
    DBFontSize->setEditable(true);
    DBFontSize->setInsertPolicy(QComboBox::NoInsert);
    DBFontSize->addItems(fontSizeNames());
    // A size is taken as typed, not completed from the list ("1" is not 10).
    DBFontSize->setCompleter(nullptr);
    DBFontSize->installEventFilter(this);

    // Layout: paper on the left, items in the middle, details on the right.
    auto *paperBox = new QGroupBox(this);
    auto *pg = new QGridLayout(paperBox);
    pg->addWidget(Label15, 0, 0, 1, 2);
    pg->addWidget(Label1, 1, 0);
    pg->addWidget(PSize, 1, 1);
    pg->addWidget(Label16, 2, 0);
    pg->addWidget(POrientP, 2, 1);
    pg->addWidget(POrientL, 3, 1);
    pg->addWidget(Label13, 4, 0);
    pg->addWidget(PrinterName, 4, 1);
    pg->addWidget(Property, 5, 1);
    auto *sketches = new QHBoxLayout;
    sketches->addWidget(Shape1);
    sketches->addWidget(Shape2);
    pg->addLayout(sketches, 6, 0, 1, 2);

    auto *itemsBox = new QGroupBox(this);
    auto *iv = new QVBoxLayout(itemsBox);
    for (QWidget *w : {static_cast<QWidget *>(Label18), static_cast<QWidget *>(DayPrint),
                       static_cast<QWidget *>(TimePrint), static_cast<QWidget *>(TypeFormPrint),
                       static_cast<QWidget *>(CpuPrint), static_cast<QWidget *>(PageNoPrint),
                       static_cast<QWidget *>(CommentPrint), static_cast<QWidget *>(Edit1),
                       static_cast<QWidget *>(Label20), static_cast<QWidget *>(ClearValue)})
        iv->addWidget(w);
    auto *colour = new QHBoxLayout;
    colour->addWidget(DBFontColor);
    colour->addWidget(Panel1);
    iv->addLayout(colour);
    iv->addStretch();

    auto *detailBox = new QGroupBox(this);
    auto *dg = new QGridLayout(detailBox);
    dg->addWidget(Label17, 0, 0, 1, 3);
    int row = 1;
    // Adds a line to the grid and moves `row` on. After the seven calls below `row` is 8, the
    // first free line, which then takes the spare height.
    auto addRow = [&](QLabel *l, QWidget *w, const QString &unit) {
        dg->addWidget(l, row, 0);
        dg->addWidget(w, row, 1);
        if (!unit.isEmpty())
            dg->addWidget(new QLabel(unit, this), row, 2);
        ++row;
    };
    addRow(Label2, TopMarg, QStringLiteral("(mm)"));
    addRow(Label3, BottomMarg, QStringLiteral("(mm)"));
    addRow(Label4, LeftMarg, QStringLiteral("(mm)"));
    addRow(Label5, RightMarg, QStringLiteral("(mm)"));
    addRow(Label10, DBHeight, QStringLiteral("(point)"));
    addRow(Label19, DBFont, QString());
    addRow(Label11, DBFontSize, QString());
    dg->setRowStretch(row, 1);

    auto *top = new QHBoxLayout(this);
    top->addWidget(paperBox);
    top->addWidget(itemsBox);
    top->addWidget(detailBox);

    // The state follows every change of a control, and so does the
    // comment's look (a click, the keyboard, an assistive tool).
    for (QCheckBox *c : {DayPrint, TimePrint, TypeFormPrint, CpuPrint, PageNoPrint, CommentPrint, ClearValue})
        connect(c, &QCheckBox::toggled, this, [this] { storeControls(); });
    connect(CommentPrint, &QCheckBox::toggled, this, &TPrintSetWindow::CommentPrintClick);
    // textEdited comes from typing and not from setText, so filling the field from PageSetup does
    // not call the CommentEdited hook.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &text) {
        storeControls();
        if (Hooks.CommentEdited)
            Hooks.CommentEdited(text);
    });
    // textChanged also fires for a value that a check puts in, so a correction reaches PageSetup
    // as well.
    for (QLineEdit *e : {TopMarg, BottomMarg, LeftMarg, RightMarg, DBHeight})
        connect(e, &QLineEdit::textChanged, this, [this] { storeControls(); });
    connect(DBFont, &QComboBox::currentTextChanged, this, [this] { storeControls(); });
    connect(DBFontSize, &QComboBox::currentTextChanged, this, [this] { storeControls(); });
    connect(PSize, &QComboBox::currentIndexChanged, this, [this] { PSizeChange(); });
    // A switch of orientation toggles both buttons; just the one going on acts, so the sketches
    // are changed once.
    connect(POrientP, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            POrientPClick();
    });
    connect(POrientL, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            POrientLClick();
    });
    // Sent when the user picks an entry and not when the program sets one, which is why FormCreate
    // calls PrinterNameChange itself.
    connect(PrinterName, &QComboBox::activated, this, [this] { PrinterNameChange(); });
    // Enter in a field runs its check, never a button.
    Property->setAutoDefault(false);
    DBFontColor->setAutoDefault(false);
    connect(Property, &QPushButton::clicked, this, &TPrintSetWindow::PropertyClick);
    connect(DBFontColor, &QPushButton::clicked, this, &TPrintSetWindow::DBFontColorClick);
}

TPrintSetWindow::~TPrintSetWindow()
{
    // The global names the dialog only while it exists.
    if (PrintSetWindow == this)
        PrintSetWindow = nullptr;
}

// The keys are numbered by their place in the dialog and differ from the member names: Label15
// reads "Label1", and the ClearValue box reads "Label22". A change must go by the key, not by the
// member.
void TPrintSetWindow::applyTexts()
{
    auto t = [](const char *key, const char *def) {
        return LangText(kSection, QString::fromLatin1(key), QString::fromUtf8(def));
    };
    setWindowTitle(t("Form", "Page Setup"));
    Label15->setText(t("Label1", "Paper"));
    Label1->setText(t("Label11", "Size"));
    Label16->setText(t("Label12", "Orientation"));
    Label13->setText(t("Label13", "Printer"));
    Property->setText(t("Button1", "Property"));
    POrientP->setText(t("Radio11", "Portrait"));
    POrientL->setText(t("Radio12", "Landscape"));
    Label18->setText(t("Label2", "Items"));
    DayPrint->setText(t("Check21", "Date"));
    TimePrint->setText(t("Check22", "Time"));
    TypeFormPrint->setText(t("Check23", "Selected Inverter's Type-Form"));
    CpuPrint->setText(t("Check27", "CPU Ver."));
    PageNoPrint->setText(t("Check24", "Page No."));
    CommentPrint->setText(t("Check25", "Comments"));
    Label20->setText(t("Label21", "90 characters max."));
    ClearValue->setText(t("Label22", "Clear 'Set Value'"));
    DBFontColor->setText(t("Button2", "'Set Value' Color"));
    Panel1->setText(t("Panel2", "Value"));
    Label17->setText(t("Label3", "Detail"));
    Label2->setText(t("Label31", "Top margins"));
    Label3->setText(t("Label32", "Bottom margins"));
    Label4->setText(t("Label33", "Left margins"));
    Label5->setText(t("Label34", "Right margins"));
    Label10->setText(t("Label35", "Hight of Cells"));
    Label19->setText(t("Label36", "Font"));
    Label11->setText(t("Label37", "Font size"));
}

// Prepares the hidden dialog once. The order matters: LoadPageSetup needs the font list, and the
// printers must be in their box before loadControls, whose final storeControls stores the chosen
// printer's name.
void TPrintSetWindow::FormCreate()
{
    if (App.StartupAbort)
        return;
    if (Hooks.MainFrame) {
        const QRect m = Hooks.MainFrame();
        // Below the main frame, filling a height of 480 with it but at least 200 high: a frame 100
        // high gives 380, one 300 high gives 200.
        setGeometry(m.left(), m.top() + m.height(), 639, qMax(200, 480 - m.height()));
    }
    applyTexts();
    m_fonts = FontNames ? FontNames() : QStringList();
    LoadPageSetup(App.ProgramIniPath, m_fonts, App.LanguageName,
                  QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // Clearing the values starts switched off, whatever was loaded.
    PageSetup.ClearValue = false;

    QStringList printers = PrinterNames ? PrinterNames() : QStringList();
    // The PDF entry comes last and is there even without any printer, so the list has at least one
    // row.
    printers.append(kPdfPrinter);
    m_loading = true;
    PrinterName->clear();
    PrinterName->addItems(printers);
    const QString def = QPrinterInfo::defaultPrinterName();
    // The system's default printer is selected when it is in the list, otherwise the first row,
    // which is the PDF entry when there are no printers.
    const int current = def.isEmpty() ? -1 : printers.indexOf(def);
    PrinterName->setCurrentIndex(current >= 0 ? current : 0);
    m_loading = false;
    loadControls();
    // The margin checks place the sketch's lines; a bad stored margin takes
    // its bound (or 0 when it is no number) without a box, as the window is hidden.
    for (auto [field, side] : {std::pair{TopMarg, PaperSketch::Top}, std::pair{BottomMarg, PaperSketch::Bottom},
                               std::pair{LeftMarg, PaperSketch::Left}, std::pair{RightMarg, PaperSketch::Right}}) {
        const PageFieldCheck c = checkMargin(field->text());
        if (!c.ok())
            field->setText(c.replacement.isEmpty() ? QStringLiteral("0") : c.replacement);
        placeMarginLine(side, field->text());
    }
    // Stores the printer selected above, as setCurrentIndex sent no activated signal.
    PrinterNameChange();
    // Set last, so that the event filter runs no check while the dialog is still being filled.
    m_created = true;
}

// Fills the controls from PageSetup and ends by storing them back, so that both agree even where a
// control altered a value, such as a comment that was cut.
void TPrintSetWindow::loadControls()
{
    // A copy, because the handlers called further down write to PageSetup while its values are
    // still being read.
    const PageSetupState s = PageSetup;
    m_loading = true;
    DayPrint->setChecked(s.DayPrint);
    TimePrint->setChecked(s.TimePrint);
    TypeFormPrint->setChecked(s.TypeFormPrint);
    CpuPrint->setChecked(s.CpuPrint);
    PageNoPrint->setChecked(s.PageNoPrint);
    CommentPrint->setChecked(s.CommentPrint);
    Edit1->setText(s.Comment);
    ClearValue->setChecked(s.ClearValue);
    DBFont->clear();
    DBFont->addItems(m_fonts);
    // A stored font that is not installed gives the row -1; its name is then put in as text, so
    // that it stays visible and DBFontExit can judge it.
    DBFont->setCurrentIndex(m_fonts.indexOf(s.FontName));
    if (DBFont->currentIndex() < 0)
        DBFont->setEditText(s.FontName);
    PSize->setCurrentIndex(s.PaperIndex);
    TopMarg->setText(s.TopMarg);
    BottomMarg->setText(s.BottomMarg);
    LeftMarg->setText(s.LeftMarg);
    RightMarg->setText(s.RightMarg);
    DBHeight->setText(s.CellHeight);
    DBFontSize->setCurrentIndex(fontSizeNames().indexOf(s.FontSize));
    // Choosing the row -1 for a size outside the list empties the field, so the text is set in
    // either case.
    DBFontSize->setEditText(s.FontSize);
    m_loading = false;
    if (s.Portrait)
        POrientP->setChecked(true);
    else
        POrientL->setChecked(true);
    // Called directly, because setChecked on a button that is already on sends no signal and the
    // sketches would not be switched.
    s.Portrait ? POrientPClick() : POrientLClick();
    setValueColor(s.ValueColor);
    CommentPrintClick();
    storeControls();
}

// Copies every control at once, whichever one changed. Texts go in as typed and unchecked, so
// PageSetup can hold a bad entry until its field is left. The value colour is missing here because
// setValueColor stores it.
void TPrintSetWindow::storeControls()
{
    // Without this the first control set by loadControls would write the old contents of the
    // others over the loaded setup.
    if (m_loading)
        return;
    PageSetupState &s = PageSetup;
    s.DayPrint = DayPrint->isChecked();
    s.TimePrint = TimePrint->isChecked();
    s.TypeFormPrint = TypeFormPrint->isChecked();
    s.CpuPrint = CpuPrint->isChecked();
    s.PageNoPrint = PageNoPrint->isChecked();
    s.CommentPrint = CommentPrint->isChecked();
    s.Comment = Edit1->text();
    s.ClearValue = ClearValue->isChecked();
    // Counts as portrait while neither button is on.
    s.Portrait = !POrientL->isChecked();
    s.FontName = DBFont->currentText();
    s.PaperIndex = PSize->currentIndex();
    s.TopMarg = TopMarg->text();
    s.BottomMarg = BottomMarg->text();
    s.LeftMarg = LeftMarg->text();
    s.RightMarg = RightMarg->text();
    s.CellHeight = DBHeight->text();
    s.FontSize = DBFontSize->currentText();
    s.PrinterName = PrinterName->currentText();
}

// Each showing of the dialog goes through FormShow, however it was opened.
void TPrintSetWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

// Takes the comment and the value colour again from PageSetup, as both may have been changed there
// since the last showing. The other controls keep what they hold.
void TPrintSetWindow::FormShow()
{
    MainData.ParaTableAct = false;
    m_loading = true;
    Edit1->setText(PageSetup.Comment);
    m_loading = false;
    setValueColor(PageSetup.ValueColor);
    FieldInvalid = false;
}

// Sets the stored colour and the sample's text colour together, so the sample shows what is
// stored.
void TPrintSetWindow::setValueColor(int bgr)
{
    PageSetup.ValueColor = bgr;
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::WindowText, BgrToColor(bgr));
    Panel1->setPalette(pal);
}

// Without the check mark the comment just looks disabled; it can still be edited and is still
// stored.
void TPrintSetWindow::CommentPrintClick()
{
    QPalette pal = Edit1->palette();
    pal.setColor(QPalette::Text, CommentPrint->isChecked() ? palette().color(QPalette::WindowText)
                                                           : palette().color(QPalette::Disabled, QPalette::Text));
    Edit1->setPalette(pal);
}

void TPrintSetWindow::DBFontColorClick()
{
    if (!ChooseColor)
        return;
    const QColor c = ChooseColor(BgrToColor(PageSetup.ValueColor));
    // A cancelled colour dialog returns an invalid colour, and the old one then stays.
    if (c.isValid())
        setValueColor(ColorToBgr(c));
}

void TPrintSetWindow::PSizeChange()
{
    storeControls();
}

void TPrintSetWindow::POrientPClick()
{
    Shape1->setVisible(true);
    Shape2->setVisible(false);
    storeControls();
}

void TPrintSetWindow::POrientLClick()
{
    Shape1->setVisible(false);
    Shape2->setVisible(true);
    storeControls();
}

void TPrintSetWindow::PrinterNameChange()
{
    storeControls();
}

// Opens the system's page setup dialog on a temporary printer that starts with the current paper
// and orientation. Those two are taken back when it is accepted; its other settings end with the
// temporary printer.
void TPrintSetWindow::PropertyClick()
{
    const QString name = PrinterName->currentText();
    QPrinter printer(QPrinter::HighResolution);
    // The PDF entry is no printer the system knows, so the format is set instead of a name.
    if (name == kPdfPrinter || name.isEmpty())
        printer.setOutputFormat(QPrinter::PdfFormat);
    else
        printer.setPrinterName(name);
    // pageLayout() returns a copy, so the changed layout has to be handed back below.
    QPageLayout layout = printer.pageLayout();
    layout.setPageSize(pageSizeOfCode(PageSetup.paperCode()));
    layout.setOrientation(POrientL->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageLayout(layout);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QPageSize::PageSizeId id = printer.pageLayout().pageSize().id();
    // Sizes that the switch does not name keep the code 9; A3 becomes 8, for example.
    int code = 9;
    switch (id) {
    case QPageSize::A3: code = 8; break;
    case QPageSize::A5: code = 11; break;
    case QPageSize::JisB4: code = 12; break;
    case QPageSize::JisB5: code = 13; break;
    default: break;
    }
    // A new row or orientation set from here on fires the usual signals, which store it and switch
    // the sketches.
    PSize->setCurrentIndex(paperIndexOfCode(code));
    if (printer.pageLayout().orientation() == QPageLayout::Landscape)
        POrientL->setChecked(true);
    else
        POrientP->setChecked(true);
}

// Moves the line in both sketches, the hidden one too, so a change of orientation finds its
// margins in place.
void TPrintSetWindow::placeMarginLine(PaperSketch::Side side, const QString &text)
{
    const int mm = wholeMillimetres(text);
    Shape1->setMargin(side, mm);
    Shape2->setMargin(side, mm);
}

// The common end of the field checks. A passed check clears FieldInvalid. A failed one shows its
// message with the field's label in brackets, puts in the replacement if there is one, returns the
// focus to the field and sets FieldInvalid.
bool TPrintSetWindow::report(QLabel *label, QWidget *focus, const PageFieldCheck &check,
                             const std::function<void(const QString &)> &setText)
{
    if (check.ok()) {
        FieldInvalid = false;
        return true;
    }
    // Both the box and the setFocus below move the focus; the flag makes the event filter let
    // those events pass without another check.
    m_checking = true;
    showMessage(QStringLiteral("[") + label->text() + QStringLiteral("] ") + Msg(check.message), Model.MsgBoxCaption,
                MsgIcon::Error, MsgButtons::Ok, Placement::mainWindow());
    // With no replacement the entry stays as typed.
    if (!check.replacement.isEmpty())
        setText(check.replacement);
    // A hidden dialog can be checked as well, but then no focus is moved.
    if (isVisible())
        focus->setFocus();
    FieldInvalid = true;
    m_checking = false;
    return false;
}

// Runs when a margin field is left and again at closing. When the check fails, the line keeps its
// old place and its colour.
bool TPrintSetWindow::marginExit(QLineEdit *field, QLabel *label, PaperSketch::Side side)
{
    const PageFieldCheck c = checkMargin(field->text());
    if (!report(label, field, c, [field](const QString &t) { field->setText(t); }))
        return false;
    placeMarginLine(side, field->text());
    Shape1->setHighlighted(side, false);
    Shape2->setHighlighted(side, false);
    return true;
}

// The check for Enter. The focus stays in the field, so the line stays red. report() writes
// FieldInvalid either way, so the earlier value is put back: Enter moves the line but does not
// decide whether the field counts as invalid.
void TPrintSetWindow::marginEnter(QLineEdit *field, QLabel *label, PaperSketch::Side side)
{
    const PageFieldCheck c = checkMargin(field->text());
    const bool invalid = FieldInvalid;
    if (!report(label, field, c, [field](const QString &t) { field->setText(t); })) {
        FieldInvalid = invalid;
        return;
    }
    FieldInvalid = invalid;
    placeMarginLine(side, field->text());
}

bool TPrintSetWindow::DBHeightExit()
{
    return report(Label10, DBHeight, checkCellHeight(DBHeight->text()),
                  [this](const QString &t) { DBHeight->setText(t); });
}

bool TPrintSetWindow::DBFontSizeExit()
{
    // The replacement goes in as text, since it need not be an entry of the list.
    return report(Label11, DBFontSize, checkFontSize(DBFontSize->currentText()),
                  [this](const QString &t) { DBFontSize->setEditText(t); });
}

// Checked against the list read by FormCreate. The empty function means that a failed name is left
// for the user to correct.
bool TPrintSetWindow::DBFontExit()
{
    return report(Label19, DBFont, checkFont(DBFont->currentText(), m_fonts), [](const QString &) {});
}

bool TPrintSetWindow::PSizeExit()
{
    return report(Label1, PSize, checkPaper(PSize->currentText()), [](const QString &) {});
}

bool TPrintSetWindow::FormCloseQuery()
{
    // Every check runs and shows its own box; the dialog stays while one fails.
    bool ok = PSizeExit();
    // The check stands to the left of &&, so it runs even when an earlier one has failed; the
    // other way round the rest would be skipped and their boxes not shown.
    ok = TopMargExit() && ok;
    ok = BottomMargExit() && ok;
    ok = LeftMargExit() && ok;
    ok = RightMargExit() && ok;
    ok = DBHeightExit() && ok;
    ok = DBFontExit() && ok;
    ok = DBFontSizeExit() && ok;
    return ok;
}

// Stores the controls once more and writes the file. A failed write is logged and shown but does
// not stop the closing; the values stay in PageSetup for the running program.
void TPrintSetWindow::FormClose()
{
    storeControls();
    QString error;
    if (!SavePageSetup(App.ProgramIniPath, &error)) {
        logWarning(QStringLiteral("The page setup could not be written to %1: %2").arg(App.ProgramIniPath, error));
        ShowNotSaved(App.ProgramIniPath, error, Placement::mainWindow());
    }
}

void TPrintSetWindow::reject()
{
    // The close box and Escape: closed only when every field passes.
    if (!FormCloseQuery())
        return;
    // The setup is saved before the dialog goes away.
    FormClose();
    QDialog::reject();
}

// Turns focus changes, Enter and the double click on the sample into checks and actions. Returning
// true ends the event here; otherwise the control handles it as usual.
bool TPrintSetWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (m_checking || !m_created)
        return QDialog::eventFilter(watched, e);
    const std::pair<QLineEdit *, PaperSketch::Side> margins[] = {
        {TopMarg, PaperSketch::Top}, {BottomMarg, PaperSketch::Bottom}, {LeftMarg, PaperSketch::Left},
        {RightMarg, PaperSketch::Right}};
    // In the same order as `margins`, as both are read with the index k.
    QLabel *const marginLabels[] = {Label2, Label3, Label4, Label5};
    if (e->type() == QEvent::MouseButtonDblClick && watched == Panel1) {
        DBFontColorClick();
        return true;
    }
    for (int k = 0; k < 4; ++k) {
        if (watched != margins[k].first)
            continue;
        if (e->type() == QEvent::FocusIn) {
            Shape1->setHighlighted(margins[k].second, true);
            Shape2->setHighlighted(margins[k].second, true);
        } else if (e->type() == QEvent::FocusOut) {
            // The event goes on to the field after the check, so that it can finish losing the
            // focus.
            marginExit(margins[k].first, marginLabels[k], margins[k].second);
        } else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter is used up here and does not travel on to the dialog, where it could press
                // a button.
                marginEnter(margins[k].first, marginLabels[k], margins[k].second);
                return true;
            }
        }
    }
    const bool enter = e->type() == QEvent::KeyPress && (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Return ||
                                                         static_cast<QKeyEvent *>(e)->key() == Qt::Key_Enter);
    // Height and font size run the same check for Enter as for leaving, so unlike the margins they
    // set FieldInvalid on Enter too.
    if (watched == DBHeight && (e->type() == QEvent::FocusOut || enter)) {
        DBHeightExit();
        if (enter)
            return true;
    } else if (watched == DBFontSize && (e->type() == QEvent::FocusOut || enter)) {
        DBFontSizeExit();
        if (enter)
            return true;
    } else if (watched == DBFont && e->type() == QEvent::FocusOut) {
        // The font and the paper are checked when left; Enter in them goes on to the control.
        DBFontExit();
    } else if (watched == PSize && e->type() == QEvent::FocusOut) {
        PSizeExit();
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace qvl
