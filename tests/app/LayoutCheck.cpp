#include "LayoutCheck.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>

namespace qvl::test {

namespace {

// The style option a control builds for its own painting.
template <class Widget, class Option>
Option styleOption(const Widget *w)
{
    struct Access : Widget {
        static void init(const Widget *w, Option *o) { (w->*(&Access::initStyleOption))(o); }
    };
    Option opt;
    Access::init(w, &opt);
    return opt;
}

struct TabOption : QTabBar {
    static QStyleOptionTab of(const QTabBar *b, int index)
    {
        QStyleOptionTab opt;
        (b->*(&TabOption::initStyleOption))(&opt, index);
        return opt;
    }
};

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString sizeText(const QSize &s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

QString captionOf(const QWidget *w)
{
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (const auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    return {};
}

// A control by its name, or by its class and caption where it has none.
QString nameOf(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(w->metaObject()->className());
        const QString caption = captionOf(w).simplified();
        if (!caption.isEmpty())
            name += QStringLiteral(" \"%1\"").arg(caption.left(40));
    }
    return name;
}

// Where a control sits: its name after those of the controls holding it.
QString pathOf(const QWidget *w, const QWidget *window)
{
    QStringList names;
    for (const QWidget *p = w; p && p != window; p = p->parentWidget())
        if (!p->objectName().startsWith(QLatin1String("qt_")))
            names.prepend(nameOf(p));
    return names.join(u'/');
}

template <class T>
bool isExactly(const QWidget *w)
{
    return w->metaObject() == &T::staticMetaObject;
}

// Controls that exist to hold others: a control lying wholly inside one of
// them is meant to. A picture label is the backdrop of what lies above it.
bool holds(const QWidget *holder, const QWidget *inside)
{
    if (isExactly<QWidget>(holder) || isExactly<QFrame>(holder) || qobject_cast<const QGroupBox *>(holder) ||
        qobject_cast<const QTabWidget *>(holder) || qobject_cast<const QStackedWidget *>(holder) ||
        qobject_cast<const QSplitter *>(holder))
        return true;
    const auto *picture = qobject_cast<const QLabel *>(holder);
    if (!picture || !picture->text().isEmpty())
        return false;
    const QObjectList &order = holder->parent()->children(); // bottom to top
    return order.indexOf(holder) < order.indexOf(inside);
}

// Qt's own compound controls place their parts themselves: the check does
// not look inside them, but for what the program puts over a scrolled view
// (a label over a chart), which carries a name of the program's.
bool looksInside(const QWidget *w)
{
    return !(qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
             qobject_cast<const QTabBar *>(w) || qobject_cast<const QMenuBar *>(w) ||
             qobject_cast<const QToolBar *>(w) || qobject_cast<const QLineEdit *>(w));
}

bool onlyProgramsOwn(const QWidget *parent)
{
    return qobject_cast<const QAbstractScrollArea *>(parent) && !qobject_cast<const QScrollArea *>(parent);
}

bool programsOwn(const QWidget *w)
{
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"));
}

// The controls of `parent` that show: shown, with an area, and not parked
// wholly outside the parent.
QList<const QWidget *> shownChildren(const QWidget *parent)
{
    const bool onlyNamed = onlyProgramsOwn(parent);
    QList<const QWidget *> shown;
    for (const QObject *o : parent->children()) {
        const auto *w = qobject_cast<const QWidget *>(o);
        if (!w || w->isWindow() || w->isHidden() || w->width() <= 0 || w->height() <= 0)
            continue;
        if (onlyNamed && !programsOwn(w))
            continue;
        if (!parent->rect().intersects(w->geometry()))
            continue;
        shown.append(w);
    }
    return shown;
}

// A caption with its own background laid across the top edge of a frame,
// above it: the frame's title.
bool titlesFrame(const QWidget *caption, const QWidget *frame)
{
    const auto *label = qobject_cast<const QLabel *>(caption);
    if (!label || label->text().isEmpty() || !label->autoFillBackground() ||
        !(isExactly<QFrame>(frame) || isExactly<QWidget>(frame)))
        return false;
    const QRect c = caption->geometry();
    const QRect f = frame->geometry();
    const QObjectList &order = frame->parent()->children();
    return order.indexOf(frame) < order.indexOf(caption) && c.top() <= f.top() && c.bottom() >= f.top() &&
           c.left() >= f.left() && c.right() <= f.right();
}

// Two controls that may share room: one holds the other, one titles the
// other, they lie exactly on one another (layers drawn one over the other),
// or a stacking layout puts them there.
bool meantToShare(const QWidget *parent, const QWidget *a, const QWidget *b)
{
    const QRect ra = a->geometry();
    const QRect rb = b->geometry();
    if (ra == rb)
        return true;
    if ((ra.contains(rb) && holds(a, b)) || (rb.contains(ra) && holds(b, a)))
        return true;
    if (titlesFrame(a, b) || titlesFrame(b, a))
        return true;
    const auto *stack = qobject_cast<const QStackedLayout *>(parent->layout());
    return stack && stack->stackingMode() == QStackedLayout::StackAll && stack->indexOf(a) >= 0 &&
           stack->indexOf(b) >= 0;
}

// The room a text takes at a font. A rich text is laid out as a label lays
// it out: no margin, wrapped at `width` (-1: not wrapped).
QSize textSize(const QFont &font, int width, int flags, const QString &text, bool rich = false)
{
    if (!rich)
        return QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), flags, text).size();
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setHtml(text);
    doc.setTextWidth(width);
    return QSize(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
}

// A text fits across its room; its height counts where it has more than
// one line (a single line a little taller than its control shows whole).
bool fits(const QSize &need, const QSize &room, bool lines)
{
    return need.width() <= room.width() && (!lines || need.height() <= room.height());
}

// The text of a label, in its font, against the room its frame, margin and
// indent leave: the width of each line, and for a wrapped text the height.
QString labelFault(const QLabel *l)
{
    const QString text = l->text();
    if (text.isEmpty())
        return {};
    const QFontMetrics fm(l->font());
    const int m = l->margin();
    QRect room = l->contentsRect().adjusted(m, m, -m, -m);
    const Qt::Alignment align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
    int indent = l->indent();
    if (indent < 0)
        indent = l->frameWidth() > 0 ? fm.horizontalAdvance(u'x') / 2 : 0;
    if (align & Qt::AlignLeft)
        room.setLeft(room.left() + indent);
    if (align & Qt::AlignRight)
        room.setRight(room.right() - indent);
    if (align & Qt::AlignTop)
        room.setTop(room.top() + indent);
    if (align & Qt::AlignBottom)
        room.setBottom(room.bottom() - indent);

    QSize need;
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        need = textSize(l->font(), l->wordWrap() ? room.width() : -1, 0, text, true);
    } else {
        int flags = int(align);
        if (l->wordWrap())
            flags |= Qt::TextWordWrap;
        if (l->buddy())
            flags |= Qt::TextShowMnemonic;
        need = textSize(l->font(), room.width(), flags, text);
    }
    if (fits(need, room.size(), l->wordWrap() || text.contains(u'\n')))
        return {};
    return QStringLiteral("text \"%1\" needs %2, has %3").arg(text, sizeText(need), sizeText(room.size()));
}

// The caption of a button beside its icon (and its menu arrow), against the
// contents rectangle its style gives it.
QString buttonFault(const QAbstractButton *b)
{
    QStyleOptionButton opt;
    QStyle::SubElement contents;
    if (const auto *push = qobject_cast<const QPushButton *>(b)) {
        opt = styleOption<QPushButton, QStyleOptionButton>(push);
        contents = QStyle::SE_PushButtonContents;
    } else if (const auto *check = qobject_cast<const QCheckBox *>(b)) {
        opt = styleOption<QCheckBox, QStyleOptionButton>(check);
        contents = QStyle::SE_CheckBoxContents;
    } else if (const auto *radio = qobject_cast<const QRadioButton *>(b)) {
        opt = styleOption<QRadioButton, QStyleOptionButton>(radio);
        contents = QStyle::SE_RadioButtonContents;
    } else {
        return {};
    }
    if (opt.text.isEmpty())
        return {};
    const QRect room = b->style()->subElementRect(contents, &opt, b);
    QSize need = textSize(b->font(), room.width(), Qt::TextShowMnemonic, opt.text);
    if (!opt.icon.isNull())
        need.rwidth() += opt.iconSize.width() + 4;
    if (opt.features & QStyleOptionButton::HasMenu)
        need.rwidth() += b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b);
    if (fits(need, room.size(), opt.text.contains(u'\n')))
        return {};
    return QStringLiteral("text \"%1\" needs %2, has %3").arg(opt.text, sizeText(need), sizeText(room.size()));
}

QString groupBoxFault(const QGroupBox *g)
{
    if (g->title().isEmpty())
        return {};
    const auto opt = styleOption<QGroupBox, QStyleOptionGroupBox>(g);
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    if (g->rect().contains(label))
        return {};
    return QStringLiteral("title \"%1\" needs %2, has %3")
        .arg(g->title(), rectText(label), rectText(g->rect()));
}

// Every tab of a tab bar lies inside the bar with its whole caption.
QString tabBarFault(const QTabBar *bar)
{
    QStringList cut;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QStyleOptionTab opt = TabOption::of(bar, i);
        const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
        const int need = textSize(bar->font(), 0, Qt::TextShowMnemonic, bar->tabText(i)).width();
        if (!bar->rect().contains(bar->tabRect(i)) || opt.text != bar->tabText(i) || need > room.width())
            cut << QStringLiteral("tab \"%1\" needs %2, has %3 at %4")
                       .arg(bar->tabText(i))
                       .arg(need)
                       .arg(room.width())
                       .arg(rectText(bar->tabRect(i)));
    }
    return cut.join(QStringLiteral("; "));
}

QString captionFault(const QWidget *w)
{
    if (const auto *t = qobject_cast<const QTabBar *>(w))
        return tabBarFault(t);
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return labelFault(l);
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return buttonFault(b);
    if (const auto *g = qobject_cast<const QGroupBox *>(w))
        return groupBoxFault(g);
    return {};
}

void check(const QWidget *parent, const QWidget *window, QStringList &faults)
{
    const QList<const QWidget *> kids = shownChildren(parent);
    for (const QWidget *w : kids) {
        const QString where = pathOf(w, window);
        const QString cut = captionFault(w);
        if (!cut.isEmpty())
            faults << QStringLiteral("%1: %2: %3").arg(nameOf(window), where, cut);
        if (!parent->rect().contains(w->geometry()))
            faults << QStringLiteral("%1: %2 (%3) sticks out of %4 (%5)")
                          .arg(nameOf(window), where, rectText(w->geometry()),
                               parent == window ? QStringLiteral("the window") : pathOf(parent, window),
                               sizeText(parent->size()));
    }
    // A tab widget places its tab bar on the edge of its pages itself.
    const bool placedByQt = qobject_cast<const QTabWidget *>(parent);
    for (qsizetype i = 0; i < kids.size() && !placedByQt; ++i)
        for (qsizetype j = i + 1; j < kids.size(); ++j) {
            const QWidget *a = kids[i];
            const QWidget *b = kids[j];
            const QRect common = a->geometry() & b->geometry();
            if (common.isEmpty())
                continue;
            if (meantToShare(parent, a, b))
                continue;
            faults << QStringLiteral("%1: %2 (%3) and %4 (%5) overlap")
                          .arg(nameOf(window), pathOf(a, window), rectText(a->geometry()), pathOf(b, window),
                               rectText(b->geometry()));
        }
    for (const QWidget *w : kids) {
        if (!looksInside(w))
            continue;
        if (const auto *scroll = qobject_cast<const QScrollArea *>(w)) {
            if (scroll->widget() && !scroll->widget()->isHidden())
                check(scroll->widget(), window, faults);
            continue;
        }
        check(w, window, faults);
    }
}

} // namespace

QStringList layoutFaults(const QWidget *window)
{
    QStringList faults;
    check(window, window, faults);
    return faults;
}

} // namespace qvl::test
