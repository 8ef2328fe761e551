/*
 * Draws a drive keypad as a modal window and passes its clicks and keystrokes to m_session, which
 * holds the keypad state. The window keeps no copy of that state: refresh asks the session for
 * lamps, display text, direct input text and key visibility, and sets the widgets to match.
 * Showing the window arms it, the first activation starts a 200 ms timer, and that timer starts
 * the session's loop. Requests to close go to the session first; the window itself goes down
 * through done, which closes an open warning and the session before the dialog ends.
 */
#include "comm/QVL_LKV.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include "model/Datas.h"
#include "model/Language.h"
#include "model/TypeData.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

// Turns null by itself when the dialog is destroyed, for example together with its owner, so
// ShowKeyPad can tell that a new one is needed.
QPointer<TRunPLKV> RunPLKV;

namespace {

const QString kSection = QStringLiteral("KeyPad");
const QColor kPanelColor(0x3A, 0x3F, 0x46);
const QColor kDisplayBack(0x24, 0x08, 0x08);
const QColor kSegmentOn(0xFF, 0x30, 0x20);

// The panel picture: a dark case, the display window and the key rims.
QPixmap panelPicture()
{
    // The same size as the window and Image2, so one picture pixel is one window pixel and
    // displayWindow can be used here unchanged.
    QPixmap pm(203, 311);
    pm.fill(kPanelColor);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x22, 0x26), 2));
    // The pen is 2 wide and centred on the edge, so a rectangle from 1 to 202 paints from 0 to 203
    // and just fits. No brush is set yet, which leaves the case in the fill colour.
    p.drawRoundedRect(QRectF(1, 1, 201, 309), 8, 8);
    p.setBrush(kDisplayBack);
    p.drawRect(TRunPLKV::displayWindow());
    p.setPen(QColor(0xB0, 0xB4, 0xBA));
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.drawText(QRect(4, 250, 195, 14), Qt::AlignCenter, QStringLiteral("QARVELT"));
    return pm;
}

// The unit indicator: a small plate with "Hz".
QPixmap unitPicture()
{
    // Must match the 29 by 37 geometry of Unit2005, which shows the picture unscaled.
    QPixmap pm(29, 37);
    pm.fill(kPanelColor);
    QPainter p(&pm);
    p.setPen(QColor(0xE0, 0xE0, 0xE0));
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    p.drawRect(1, 1, 26, 34);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Hz"));
    return pm;
}

// The captions printed on the panel: lamps and keys, in pixels whatever the
// desktop's font size.
QFont panelFont(const QFont &base, int pixels)
{
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

constexpr int kLampCaptionPixels = 9;
constexpr int kKeyCaptionPixels = 11;
// The light of a lamp and the gap before its caption.
constexpr int kLampLight = 8;
constexpr int kLampCaptionAt = 11;

// Draws one seven-segment character (segments a-g and the point) in `cell`.
void drawSegments(QPainter &p, const QRectF &cell, quint8 code)
{
    // Proportions are taken from the cell so that the point still fits beside the digit. A display
    // of 105 by 31 gives cells 26.25 wide: w is 18.9, t about 3, the digit ends at x 21 and the
    // point lies between about 22.2 and 25.2.
    const qreal w = cell.width() * 0.72;
    const qreal h = cell.height() * 0.86;
    const qreal x0 = cell.left() + cell.width() * 0.08;
    const qreal y0 = cell.top() + (cell.height() - h) / 2;
    const qreal t = qMax<qreal>(2.0, w * 0.16);
    const qreal half = h / 2;
    const QRectF seg[7] = {
        {x0 + t / 2, y0, w - t, t},                   // a
        {x0 + w - t, y0 + t / 2, t, half - t},        // b
        {x0 + w - t, y0 + half + t / 2, t, half - t}, // c
        {x0 + t / 2, y0 + h - t, w - t, t},           // d
        {x0, y0 + half + t / 2, t, half - t},         // e
        {x0, y0 + t / 2, t, half - t},                // f
        {x0 + t / 2, y0 + half - t / 2, w - t, t},    // g
    };
    p.setPen(Qt::NoPen);
    p.setBrush(kSegmentOn);
    // Bit 0 is segment a and bit 6 is g, in the order of seg; bit 7 is the point. Code 0x06
    // therefore lights b and c, the two strokes on the right.
    for (int s = 0; s < 7; ++s)
        if (code & (1u << s))
            p.drawRoundedRect(seg[s], t / 3, t / 3);
    if (code & 0x80)
        p.drawEllipse(QRectF(x0 + w + t * 0.4, y0 + h - t, t, t));
}

} // namespace

// --- SegmentDisplay ------------------------------------------------------------

SegmentDisplay::SegmentDisplay(Qt::Alignment alignment, QWidget *parent) : QWidget(parent), m_alignment(alignment)
{
    // Two of these displays lie on top of each other over the panel picture, so the background
    // must stay unpainted for the lower one and the picture to show through.
    setAttribute(Qt::WA_TranslucentBackground);
}

// refresh passes the text each time, changed or not, so an equal text returns early. A new one is
// painted before the call returns, because repaint does not wait for the event loop as update
// does.
void SegmentDisplay::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    repaint();
}

void SegmentDisplay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cellWidth = width() / 4.0;
    // One character takes one cell, and those after the fourth are not drawn. Two characters start
    // at cell 2 when right-aligned and at cell 1 when centred; three centred ones start at cell 0,
    // as the division rounds down.
    const int n = static_cast<int>(qMin<qsizetype>(m_text.size(), 4));
    // Right-aligned text fills the cells from the right; centred text of
    // four characters fills them all.
    const int first = m_alignment & Qt::AlignRight ? 4 - n : (4 - n) / 2;
    for (int i = 0; i < n; ++i)
        drawSegments(p, QRectF((first + i) * cellWidth, 0, cellWidth, height()), segmentsForGlyph(m_text.at(i)));
}

void SegmentDisplay::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit doubleClicked();
}

// The position is sent in screen coordinates because openPopup hands it straight to the menu.
void SegmentDisplay::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::RightButton)
        emit rightPressed(e->globalPosition().toPoint());
}

// --- PanelLamp -------------------------------------------------------------------

PanelLamp::PanelLamp(const QString &caption, QWidget *parent) : QWidget(parent), m_caption(caption) {}

QSize PanelLamp::sizeHint() const
{
    const QFontMetrics fm(panelFont(font(), kLampCaptionPixels));
    // The light ends at x 9 and the caption starts at 11, so a caption 20 pixels wide asks for 32
    // in all.
    return {kLampCaptionAt + fm.horizontalAdvance(m_caption) + 1, qMax(kLampLight + 2, fm.height())};
}

void PanelLamp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x40, 0xE0, 0x40));
    p.setPen(Qt::NoPen);
    // Centred on the height: in a lamp 14 high the light starts at y 3. There is no dark state to
    // draw, since an unlit lamp is a hidden widget.
    p.drawEllipse(QRectF(1, (height() - kLampLight) / 2.0, kLampLight, kLampLight));
    p.setPen(QColor(0xF0, 0xF0, 0xF0));
    p.setFont(panelFont(font(), kLampCaptionPixels));
    p.drawText(QRect(kLampCaptionAt, 0, width() - kLampCaptionAt, height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_caption);
}

// --- KeyArea ---------------------------------------------------------------------

KeyArea::KeyArea(const QString &caption, QWidget *parent) : QWidget(parent), m_caption(caption) {}

QSize KeyArea::sizeHint() const
{
    // The caption inside the rim.
    const QFontMetrics fm(panelFont(font(), kKeyCaptionPixels));
    return QSize(fm.horizontalAdvance(m_caption), fm.height()) + QSize(12, 8);
}

void KeyArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x18, 0x18, 0x1A), 2));
    p.setBrush(m_down ? QColor(0x50, 0x56, 0x60) : QColor(0x6A, 0x72, 0x7E));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    p.setPen(QColor(0xF4, 0xF4, 0xF4));
    p.setFont(panelFont(font(), kKeyCaptionPixels));
    p.drawText(rect(), Qt::AlignCenter, m_caption);
}

// The left button works the key and the right one asks for the menu. m_down is set before the
// signal goes out, so the key is already marked as pressed when the session handles it.
void KeyArea::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_down = true;
        update();
        emit leftPressed();
    } else if (e->button() == Qt::RightButton) {
        emit rightPressed(e->globalPosition().toPoint());
    }
}

// Qt sends the release to the widget that took the press, even if the pointer has moved off it, so
// dragging away from a key still ends the press.
void KeyArea::mouseReleaseEvent(QMouseEvent *)
{
    m_down = false;
    update();
    emit released();
}

// --- TRunPLKV ------------------------------------------------------------------

TRunPLKV::TRunPLKV(QWidget *owner) : QDialog(owner), m_session(this)
{
    setObjectName(QStringLiteral("RunPLKV"));
    // A title bar without a close button: the user leaves by the Close label, the menu or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(203, 311);

    // Siblings stack in the order they are made, so the picture must come first; made later, it
    // would cover the displays, lamps and keys.
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(0, 0, 203, 311);
    Image2->setScaledContents(true);
    Image2->setPixmap(panelPicture());
    Image2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { openPopup(Image2->mapToGlobal(pos)); });

    // FLED shows the session's display text and FCLabel its direct input text in the same place.
    // FCLabel is made second, lies on top and gets the mouse, which is why the double click and
    // the menu are connected to it alone. Both keep 4 pixels inside displayWindow.
    FLED = new SegmentDisplay(Qt::AlignHCenter, this);
    FLED->setObjectName(QStringLiteral("FLED"));
    FLED->setGeometry(49, 26, 105, 31);
    FLED->setText(kBlankDisplay);
    FCLabel = new SegmentDisplay(Qt::AlignRight, this);
    FCLabel->setObjectName(QStringLiteral("FCLabel"));
    FCLabel->setGeometry(49, 26, 105, 31);
    connect(FCLabel, &SegmentDisplay::doubleClicked, this, &TRunPLKV::FCLabelDblClick);
    connect(FCLabel, &SegmentDisplay::rightPressed, this, &TRunPLKV::openPopup);

    // The lamps stand beside the display window, never on it: RUN, VEC and
    // ECN in a column on its left with PC and PF below, MON and PRG on its
    // right with the unit indicator below them.
    const QRect display = displayWindow();
    // QRect::right is the last pixel inside, here 45 + 113 - 1 = 157, so the right column starts
    // at 161 and is 38 wide; the left one runs from 4 and is 39 wide. PF ends at y 103, clear of
    // the keys that start at 120.
    const int left = 4;
    const int leftWidth = display.left() - 2 - left;
    const int right = display.right() + 4;
    const int rightWidth = width() - 4 - right;
    FRUN = makeLamp("FRUN", QStringLiteral("RUN"), {left, display.top(), leftWidth, 14});
    FVEC = makeLamp("FVEC", QStringLiteral("VEC"), {left, display.top() + 15, leftWidth, 14});
    FECN = makeLamp("FECN", QStringLiteral("ECN"), {left, display.top() + 30, leftWidth, 14});
    FMON = makeLamp("FMON", QStringLiteral("MON"), {right, display.top(), rightWidth, 14});
    FPRG = makeLamp("FPRG", QStringLiteral("PRG"), {right, display.top() + 30, rightWidth, 14});
    FPC = makeLamp("FPC", QStringLiteral("PC"), {left, display.bottom() + 11, leftWidth, 16});
    FPF = makeLamp("FPF", QStringLiteral("PF"), {left, display.bottom() + 28, leftWidth, 16});

    // Holds the address of the member pointer, so that the loop below can make the key and store
    // it in its named member.
    struct KeyDef {
        KeyArea **area;
        const char *name;
        const char *caption;
        QRect geometry;
        KeypadKey key;
    };
    const KeyDef keys[] = {
        {&PaintBoxRunLKV, "PaintBoxRunLKV", "RUN", {16, 120, 53, 53}, KeypadKey::Run},
        {&PaintBoxStopLKV, "PaintBoxStopLKV", "STOP", {76, 120, 53, 53}, KeypadKey::Stop},
        {&PaintBoxMonLKV, "PaintBoxMonLKV", "MON", {136, 120, 53, 53}, KeypadKey::Mon},
        {&PaintBoxUpLKV, "PaintBoxUpLKV", "\u25B2", {20, 188, 45, 45}, KeypadKey::Up},
        {&PaintBoxDownLKV, "PaintBoxDownLKV", "\u25BC", {80, 188, 45, 45}, KeypadKey::Down},
        {&PaintBoxEntLKV, "PaintBoxEntLKV", "ENT", {136, 184, 53, 53}, KeypadKey::Ent},
    };
    for (const KeyDef &k : keys) {
        auto *area = new KeyArea(QString::fromUtf8(k.caption), this);
        area->setObjectName(QString::fromLatin1(k.name));
        area->setGeometry(k.geometry);
        // Copied because the handlers outlive the local table; a captured reference to k would
        // dangle once the constructor returns.
        const KeypadKey key = k.key;
        connect(area, &KeyArea::leftPressed, this, [this, key] { m_session.pressKey(key); });
        connect(area, &KeyArea::released, this, [this, key] { m_session.releaseKey(key); });
        connect(area, &KeyArea::rightPressed, this, &TRunPLKV::openPopup);
        *k.area = area;
    }

    Label1 = new QLabel(QStringLiteral("Close"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: grey; font-family: Arial; font-size: 12px;"));
    // Applies the style sheet now; without it sizeHint could measure the text in the default font
    // and the label would get the wrong size.
    Label1->ensurePolished();
    // In the bottom right corner, as large as its text.
    const QSize closeSize = Label1->sizeHint();
    Label1->setGeometry(width() - 3 - closeSize.width(), height() - 7 - closeSize.height(), closeSize.width(),
                        closeSize.height());
    // A QLabel has no click signal, so eventFilter turns a press on it into a close request.
    Label1->installEventFilter(this);

    Unit2005 = new QLabel(this);
    Unit2005->setObjectName(QStringLiteral("Unit2005"));
    // Placed from the PRG lamp, whose last row is y 65: the plate starts at 70 and ends at 106,
    // above the keys. It stays hidden until FormShow has read the unit setting.
    Unit2005->setGeometry(right, FPRG->geometry().bottom() + 5, 29, 37);
    Unit2005->setPixmap(unitPicture());
    Unit2005->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Unit2005, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { openPopup(Unit2005->mapToGlobal(pos)); });
    Unit2005->hide();

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    LKVDirectFC = PopupMenu2->addAction(QStringLiteral("FC Direct Input"));
    LKVDirectFC->setObjectName(QStringLiteral("LKVDirectFC"));
    LKVDirectFC->setCheckable(true);
    // Qt flips the tick by itself when the entry is chosen; refresh then sets it to what the
    // session reports, so the session's state wins.
    connect(LKVDirectFC, &QAction::triggered, this, [this] { FCLabelDblClick(); });
    LKVExit = PopupMenu2->addAction(QStringLiteral("Close"));
    LKVExit->setObjectName(QStringLiteral("LKVExit"));
    connect(LKVExit, &QAction::triggered, this, &TRunPLKV::LKVExitClick);
    LKVOnLine = PopupMenu2->addAction(QStringLiteral("On-line"));
    LKVOnLine->setObjectName(QStringLiteral("LKVOnLine"));
    LKVOnLine->setVisible(false);
    LKVOffLine = PopupMenu2->addAction(QStringLiteral("Off-line"));
    LKVOffLine->setObjectName(QStringLiteral("LKVOffLine"));
    LKVOffLine->setVisible(false);
    PopupMenu2->addSeparator()->setVisible(false);

    // The key receiver of the direct input lies outside the client area.
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(-200, -200, 60, 20);
    // The filter takes the keystrokes before the field can edit itself, and refresh writes the
    // resulting text into it from the session.
    Edit1->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Fires once per start, so one activation leads to at most one start of the loop, after the
    // activation event has been handled.
    Timer1->setSingleShot(true);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &TRunPLKV::Timer1Timer);
    // Gets its interval in FormActivate and is started and stopped by setBlinkRunning.
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    connect(Timer2, &QTimer::timeout, this, &TRunPLKV::Timer2Timer);

    FormCreate();
    // Comes last because it touches nearly every widget made above.
    refresh();
}

// The box is a child and is deleted by the base class, after m_session is gone. A finished signal
// at that point must not reach the handler, which uses the session.
TRunPLKV::~TRunPLKV()
{
    // A warning still shown belongs to this window; its answer has nowhere to go.
    if (m_warningBox)
        m_warningBox->disconnect(this);
}

// In window coordinates, shared by the picture and the lamp layout. The two segment displays have
// their own fixed numbers in the constructor, so moving this rectangle means moving them too.
QRect TRunPLKV::displayWindow()
{
    return {45, 22, 113, 39};
}

// Lamps start hidden, which means unlit; refresh lights one by showing it.
PanelLamp *TRunPLKV::makeLamp(const char *name, const QString &caption, const QRect &geometry)
{
    auto *lamp = new PanelLamp(caption, this);
    lamp->setObjectName(QString::fromLatin1(name));
    lamp->setGeometry(geometry);
    lamp->hide();
    return lamp;
}

// After an aborted start the language texts are not looked up, and the menu keeps the captions
// given in the constructor.
void TRunPLKV::FormCreate()
{
    if (App.StartupAbort)
        return;
    ApplyKeyPadLanguage();
}

void TRunPLKV::ApplyKeyPadLanguage()
{
    setWindowTitle(LangText(kSection, QStringLiteral("Form"), QStringLiteral("Key Pad")));
    LKVDirectFC->setText(LangText(kSection, QStringLiteral("PopMenu1"), QStringLiteral("FC Direct Input")));
    LKVExit->setText(LangText(kSection, QStringLiteral("PopMenu2"), QStringLiteral("Close")));
}

// Runs for each opening, since the same window is used again. The session is prepared first so
// that the closing refresh shows its new state. m_armed lets the next activation start the loop,
// and m_closing is cleared because done would otherwise return at once and the window could not be
// closed a second time.
void TRunPLKV::FormShow()
{
    m_session.FormShow();
    m_armed = true;
    m_closing = false;
    // A missing entry reads as 0, which hides the unit plate; other values show it.
    const int unit = IniFile(App.TypeInfoIniPath).readInteger(QStringLiteral("Setup"), QStringLiteral("Unit"), 0);
    Unit2005->setVisible(unit != 0);
    const QPoint at = Placement::mainWindow().place(frameGeometry().size());
    move(at);
    refresh();
}

void TRunPLKV::FormActivate()
{
    // Only the first activation of a show starts the loop: message boxes and
    // switches between programs activate the window again.
    if (!m_armed)
        return;
    m_armed = false;
    Timer1->start();
    // Read once per show, so a changed option takes effect at the next opening. A value of 0 turns
    // the blinking off, see setBlinkRunning.
    Timer2->setInterval(QVLOption.LedDispTime.Position);
    MainData.ParaTableAct = false;
}

// If the session reports that its loop is running, a second one is not started on top of it.
void TRunPLKV::Timer1Timer()
{
    Timer1->stop();
    if (m_session.loopRunning())
        return;
    m_session.RunKeyPadLoop();
}

void TRunPLKV::Timer2Timer()
{
    m_session.flipPhase();
}

void TRunPLKV::FCLabelDblClick()
{
    m_session.toggleDirectInput();
}

// Closes nothing by itself. The request goes to the session, and the window is closed through
// closeWindow.
void TRunPLKV::LKVExitClick()
{
    m_session.LKVExitClick();
}

// Called from done. Stopping Timer1 matters when the window closes within 200 ms of its
// activation: the loop would otherwise start for a closed window.
void TRunPLKV::FormClose()
{
    m_session.FormClose();
    Timer1->stop();
}

// Copies the session's whole state into the widgets, so it can be called at any time after
// construction and repeated calls do no harm. Each lamp is one bit of the mask.
void TRunPLKV::refresh()
{
    const quint8 lamps = m_session.lamps();
    FRUN->setVisible(lamps & LampRun);
    FVEC->setVisible(lamps & LampVec);
    FECN->setVisible(lamps & LampEcn);
    FMON->setVisible(lamps & LampMon);
    FPRG->setVisible(lamps & LampPrg);
    FPC->setVisible(lamps & LampPc);
    FPF->setVisible(lamps & LampPf);
    FLED->setText(m_session.display());
    FCLabel->setText(m_session.directLabel());
    LKVDirectFC->setChecked(m_session.directInputActive());
    // Covers four of the six keys; RUN and STOP stay visible whatever the session answers.
    const bool keys = m_session.keysVisible();
    PaintBoxMonLKV->setVisible(keys);
    PaintBoxUpLKV->setVisible(keys);
    PaintBoxDownLKV->setVisible(keys);
    PaintBoxEntLKV->setVisible(keys);
    // An equal text is left alone because setText would move the cursor.
    if (Edit1->text() != m_session.editText())
        Edit1->setText(m_session.editText());
}

// Uses the interval set by FormActivate. Calling it with true while the timer runs starts the
// interval anew.
void TRunPLKV::setBlinkRunning(bool running)
{
    // An interval of 0 would fire at every idle moment: no blink then.
    if (running && Timer2->interval() > 0)
        Timer2->start();
    else
        Timer2->stop();
}

// The check makes a call on a window that is already hidden do nothing.
void TRunPLKV::closeWindow()
{
    if (isVisible())
        done(QDialog::Accepted);
}

// Returns as soon as the box is open, so true means that the question was put, not that it was
// answered. The answer comes later through closeWarningAnswered.
bool TRunPLKV::showCloseWarning()
{
    auto *box = new QMessageBox(QMessageBox::Warning, Model.MsgBoxCaption, Msg(137),
                                QMessageBox::Ok | QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("CloseWarning"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Esc counts as Cancel. The handler below likewise takes every outcome except a click on OK as
    // Cancel, including done closing the box from code.
    box->setEscapeButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [this, box](int) {
        const bool ok = box->clickedButton() == box->button(QMessageBox::Ok);
        m_session.closeWarningAnswered(ok ? IdOk : IdCancel);
    });
    m_warningBox = box;
    // Shown without a modal loop of its own: the polling goes on meanwhile.
    box->open();
    // Moved after opening, when the box has its final size and frame to be placed by.
    box->move(Placement::mainWindow().place(box->frameGeometry().size()));
    return true;
}

// The field lies outside the visible area but can still hold the focus, which brings the
// keystrokes to eventFilter.
void TRunPLKV::focusDirectInput()
{
    Edit1->setFocus();
}

void TRunPLKV::openPopup(const QPoint &globalPos)
{
    // popup returns at once, unlike exec, so the caller is not held up while the menu is open.
    PopupMenu2->popup(globalPos);
}

// m_closing is set before anything else because closing the warning reports an answer to the
// session, and a further call to done from there must return at once. The session is closed next,
// and QDialog::done comes last as it hides the window and ends exec.
void TRunPLKV::done(int r)
{
    if (m_closing)
        return;
    m_closing = true;
    if (m_warningBox)
        m_warningBox->close();
    FormClose();
    QDialog::done(r);
}

void TRunPLKV::reject()
{
    // Esc and the window manager's close take the road of the Close label.
    LKVExitClick();
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored; they must not prepare the session again in the middle of a run.
void TRunPLKV::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

// A close event during done is let through. Any other is refused and becomes a close request to
// the session, so the window stays open until the session agrees.
void TRunPLKV::closeEvent(QCloseEvent *e)
{
    if (m_closing) {
        e->accept();
        return;
    }
    e->ignore();
    LKVExitClick();
}

bool TRunPLKV::event(QEvent *e)
{
    // The Show event arrives here before showEvent has run FormShow, so m_armed is not set yet and
    // a direct call would do nothing; the zero timer delays it until after that. If a real
    // activation comes as well, m_armed lets the first of the two through. Help requests are
    // consumed.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    else if (e->type() == QEvent::Show && !isActiveWindow())
        // Offscreen and some window managers never activate: start anyway.
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    else if (e->type() == QEvent::HelpRequest)
        return true;
    return QDialog::event(e);
}

bool TRunPLKV::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == Label1 && e->type() == QEvent::MouseButtonPress) {
        LKVExitClick();
        return true;
    }
    // Returning true keeps a key from the field and the dialog. Esc leaves direct input if it is
    // active; otherwise it passes on to the dialog and ends in reject, a close request. Other keys
    // send their text character by character, so "5" gives one directChar, while an arrow key has
    // no text and is swallowed.
    if (watched == Edit1 && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_session.directKey(DirectKey::Enter);
            return true;
        case Qt::Key_Backspace:
            m_session.directKey(DirectKey::Backspace);
            return true;
        case Qt::Key_Delete:
            m_session.directKey(DirectKey::Delete);
            return true;
        case Qt::Key_Escape:
            if (m_session.directInputActive()) {
                m_session.directKey(DirectKey::Escape);
                return true;
            }
            return false;
        default:
            for (QChar c : k->text())
                m_session.directChar(c);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Blocks until the window closes. The window is kept for the next call, so owner counts only when
// a new one has to be made.
void ShowKeyPad(QWidget *owner)
{
    if (!RunPLKV)
        RunPLKV = new TRunPLKV(owner);
    RunPLKV->exec();
}

} // namespace qvl
