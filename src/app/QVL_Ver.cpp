/*
 * Builds the About window from widgets at set positions and fills it in FormCreate, which the
 * constructor calls last because it needs the widgets to exist. The language texts come later, on
 * the first show, and move the type list and the bars to suit the new label widths. Timer1 calls
 * ShowMemoryStatus once a second, which gets its figures from the function held in m_memory.
 * Activating the window also clears a flag in the shared MainData.
 */
#include "app/QVL_Ver.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>

#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "state/AppState.h"

namespace qvl {

namespace {

// The parent owns the label and deletes it; the geometry is in the parent's coordinates.
QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    return l;
}

QProgressBar *bar(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *b = new QProgressBar(parent);
    b->setObjectName(QLatin1String(name));
    b->setRange(0, 100);
    b->setGeometry(geometry);
    return b;
}

// A label's width when it is sized to its text.
int textWidth(const QLabel *l)
{
    return QFontMetrics(l->font()).horizontalAdvance(l->text());
}

// Changes the width only, to the measured text plus two pixels. The left edge stays, so a caller
// that aligns on the right must move the label afterwards, as FormCreate does with ProductName.
void fitToText(QLabel *l)
{
    l->resize(textWidth(l) + 2, l->height());
}

} // namespace

// m_memory is settled before the body runs, since FormCreate already reads it through
// ShowMemoryStatus. An empty `memory` is replaced by the system's reader, so the call has a
// target.
TAboutBox::TAboutBox(QWidget *owner, std::function<MemoryStatus()> memory)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_memory(memory ? std::move(memory) : [] { return ReadMemoryStatus(); })
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Version"));
    resize(304, 260);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 288, 229);
    // Made before its siblings, so they are stacked above it and a background picture stays behind
    // the texts.
    Image2 = label(Panel1, "Image2", QString(), QRect(0, 0, 288, 229));
    Image2->setScaledContents(true);
    Image1 = label(Panel1, "Image1", QString(), QRect(8, 8, 48, 48));
    ProductName = label(Panel1, "ProductName", QString(), QRect(60, 4, 220, 48));
    ProductName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A heavy face of the desktop's own font: a named display face may be
    // missing, and the fallback can be a font of symbols.
    QFont f = font();
    f.setWeight(QFont::Black);
    f.setPixelSize(36);
    ProductName->setFont(f);
    Label3 = label(Panel1, "Label3", QString(), QRect(200, 56, 80, 16));
    Label2 = label(Panel1, "Label2", QStringLiteral("Match for"), QRect(8, 84, 60, 16));
    I_CpuVer = new QComboBox(Panel1);
    I_CpuVer->setObjectName(QStringLiteral("I_CpuVer"));
    I_CpuVer->setEditable(false);
    I_CpuVer->setGeometry(72, 80, 208, 22);
    Label1 = label(Panel1, "Label1", QStringLiteral("Memory Load"), QRect(8, 116, 80, 16));
    pgsLoad = bar(Panel1, "pgsLoad", QRect(96, 114, 184, 18));
    Label7 = label(Panel1, "Label7", QStringLiteral("Locked memory"), QRect(8, 140, 80, 16));
    pgsPhysical = bar(Panel1, "pgsPhysical", QRect(96, 138, 184, 18));
    lblPhysicalTotal = label(Panel1, "lblPhysicalTotal", QString(), QRect(96, 160, 184, 16));
    lblPhysicalFree = label(Panel1, "lblPhysicalFree", QString(), QRect(96, 178, 184, 16));
    Label4 = label(Panel1, "Label4", QStringLiteral("Drive set-up and monitoring"), QRect(8, 196, 272, 14));
    CompanyName = label(Panel1, "CompanyName", QString(), QRect(8, 211, 272, 14));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TAboutBox::Timer1Timer);
    Timer1->start();
    FormCreate();
}

// With StartupAbort set, the box keeps the bare texts the constructor gave it.
void TAboutBox::FormCreate()
{
    if (App.StartupAbort)
        return;
    Panel1->resize(Panel1->width(), 229);
    Label4->setVisible(true);
    CompanyName->setText(App.ProductTitle + QStringLiteral(" project"));
    Image1->setPixmap(windowIcon().pixmap(48, 48));
    // Without a window icon the pixmap is null, and the style's computer icon is shown.
    if (Image1->pixmap().isNull())
        Image1->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    Label3->setText(versionText());
    ProductName->setText(App.ProductTitle);
    // The name keeps its design size while it fits in 140 pixels.
    while (textWidth(ProductName) > 140 && ProductName->font().pixelSize() > 1) {
        // Shrinks by one pixel a turn from 36; the lower bound of 1 ends the loop even for a name
        // that still does not fit.
        QFont font = ProductName->font();
        font.setPixelSize(font.pixelSize() - 1);
        ProductName->setFont(font);
    }
    fitToText(ProductName);
    // fitToText kept the left edge, so the label is moved to end 8 pixels inside the panel: at 100
    // wide it starts at 288 - 8 - 100 = 180.
    ProductName->move(Panel1->width() - 8 - ProductName->width(), ProductName->y());

    // Uses the size set in the constructor, so it comes before the height changes: (640 - 304) / 2
    // = 168 across, 480 - (260 + 402) / 2 = 149 down. The final height is 8 + 229 + 8 = 245.
    move((640 - width()) / 2, 480 - (height() + 402) / 2);
    setFixedSize(304, Panel1->y() + Panel1->height() + 8);

    ListInstalledTypes();
    const inverter &inv = Model.CurrentInverter;
    // The types' names read "KX120:V101" or, as the sample data write
    // them, "KX120(V101)".
    int current = I_CpuVer->findText(inv.TypeForm + u':' + inv.CpuVer);
    if (current < 0)
        current = I_CpuVer->findText(inv.TypeForm + u'(' + inv.CpuVer + u')');
    // A current type that is not listed falls back to the first entry; an empty list gets no
    // selection.
    if (I_CpuVer->count() > 0)
        I_CpuVer->setCurrentIndex(current >= 0 ? current : 0);
    ShowMemoryStatus();

    const QString back = IniFile(App.ProgramIniPath).readString(QStringLiteral("File"),
                                                                QStringLiteral("BmpVerBackPath"));
    if (!back.isEmpty()) {
        const QString internal = toInternalPath(back);
        const QString path =
            findPathNoCase(QFileInfo(internal).isAbsolute() ? internal : joinPath(App.AppDir, internal));
        QPixmap picture;
        if (QFileInfo(path).isFile() && picture.load(path)) {
            Image2->setPixmap(picture);
            // The picture takes the place of these four; the version, the type list and the memory
            // figures stay visible over it.
            for (QLabel *l : {Image1, ProductName, Label4, CompanyName})
                l->setVisible(false);
        }
    }
}

void TAboutBox::ListInstalledTypes()
{
    I_CpuVer->clear();
    I_CpuVer->addItems(ListInstalledTypeNames());
}

// Runs FormShow on the first show only. ApplyAboutLanguage shifts widgets from where they stand,
// so a second run could shift them again: a label ending at 100 asks for 33, gets the capped 20,
// and would get 13 more.
void TAboutBox::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool TAboutBox::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

void TAboutBox::FormShow()
{
    ApplyAboutLanguage();
}

void TAboutBox::ApplyAboutLanguage()
{
    const QString section = QStringLiteral("About");
    setWindowTitle(LangText(section, QStringLiteral("Form"), QStringLiteral("Version")));
    Label2->setText(LangText(section, QStringLiteral("Label1"), QStringLiteral("Match for")));
    Label1->setText(LangText(section, QStringLiteral("Label2"), QStringLiteral("Memory Load")));
    Label7->setText(LangText(section, QStringLiteral("Label3"), QStringLiteral("Locked memory")));
    for (QLabel *l : {Label2, Label1, Label7})
        fitToText(l);

    // Leaves 5 pixels between label and list. A label ending at 80 gives 80 - 72 + 5 = 13; a short
    // one ending at 60 gives -7, which moves the list left. The width changes by the same amount,
    // so the right edge stays.
    const int d = qMin(20, Label2->x() + Label2->width() - I_CpuVer->x() + 5);
    I_CpuVer->setGeometry(I_CpuVer->x() + d, I_CpuVer->y(), I_CpuVer->width() - d, I_CpuVer->height());
    // The wider of the two labels decides for both bars, which keeps them aligned with each other;
    // the shift is capped at 60.
    const int e = qMin(60, Label1->width() > Label7->width() ? Label1->x() + Label1->width() - pgsLoad->x() + 5
                                                              : Label7->x() + Label7->width() - pgsPhysical->x() + 5);
    for (QProgressBar *b : {pgsLoad, pgsPhysical})
        b->setGeometry(b->x() + e, b->y(), b->width() - e, b->height());
}

void TAboutBox::FormActivate()
{
    MainData.ParaTableAct = false;
}

void TAboutBox::Timer1Timer()
{
    ShowMemoryStatus();
}

// A failed reading leaves the last figures standing, until a later tick succeeds.
void TAboutBox::ShowMemoryStatus()
{
    const MemoryStatus s = m_memory();
    if (!s.ok)
        return;
    pgsLoad->setValue(s.loadPercent);
    pgsPhysical->setValue(s.physicalPercent);
    lblPhysicalTotal->setText(QString::number(s.totalKb) + QStringLiteral(" KB Total"));
    lblPhysicalFree->setText(QString::number(s.freeKb) + QStringLiteral(" KB Free"));
}

// exec() runs its own event loop, in which Timer1 keeps ticking; the box and its widgets are
// destroyed on return.
void ShowAboutBox(QWidget *owner)
{
    TAboutBox box(owner);
    box.exec();
}

} // namespace qvl
