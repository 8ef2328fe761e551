/*
 * Turns live widgets into short quoted text for failure messages. openWindowsReport walks the
 * visible top-level windows and calls windowReport for each, which picks one of three readers by
 * the window's class and caps the result. The readers pass each text through quoted, so a long or
 * multi-line text cannot swamp or break up the report. Widgets are only read, and no state is kept
 * between calls.
 */
#include "support/WindowReport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextEdit>

namespace qvl::test {

namespace {

// Limits in characters, without the "..." added after a cut: one for each quoted text, one for
// each window's report.
constexpr qsizetype kTextLimit = 160;
constexpr qsizetype kReportLimit = 2000;

QString quoted(const QString &text)
{
    QString t = text;
    // Done before the cut, so each line break counts as two characters towards the limit: 159
    // letters and a break make 161 and are cut.
    t.replace(u'\n', QStringLiteral("\\n"));
    if (t.size() > kTextLimit)
        t = t.left(kTextLimit) + QStringLiteral("...");
    return u'"' + t + u'"';
}

QString fileDialogReport(const QFileDialog &dialog)
{
    // Qt's own dialog gives its name field this object name; without such a child the name is
    // reported as "".
    const auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // One arg call fills all four places in a single pass, so a "%1" inside a file name stays as
    // it is.
    return QStringLiteral("folder %1, name field %2, file type %3, would return %4")
        .arg(quoted(dialog.directory().absolutePath()), quoted(name ? name->text() : QString()),
             quoted(dialog.selectedNameFilter()), quoted(dialog.selectedFiles().join(QStringLiteral(", "))));
}

QString boxReport(const QMessageBox &box)
{
    QStringList buttons;
    for (const QAbstractButton *b : box.buttons())
        buttons << quoted(b->text());
    return QStringLiteral("text %1, buttons %2").arg(quoted(box.text()), buttons.join(u' '));
}

// The texts of the visible controls, in the order the window holds them.
QString controlsReport(const QWidget &window)
{
    QStringList parts;
    for (const QWidget *c : window.findChildren<QWidget *>()) {
        // Asks about visibility relative to the window, so controls are still listed when the
        // window itself is hidden.
        if (!c->isVisibleTo(&window))
            continue;
        QString text;
        if (const auto *l = qobject_cast<const QLabel *>(c))
            text = l->text();
        else if (const auto *e = qobject_cast<const QLineEdit *>(c))
            text = e->text();
        else if (const auto *b = qobject_cast<const QComboBox *>(c))
            text = b->currentText();
        else if (const auto *p = qobject_cast<const QPlainTextEdit *>(c))
            text = p->toPlainText();
        else if (const auto *t = qobject_cast<const QTextEdit *>(c))
            text = t->toPlainText();
        else if (const auto *a = qobject_cast<const QAbstractButton *>(c))
            text = a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
        else
            continue;
        if (text.isEmpty())
            continue;
        const QString name = c->objectName();
        // Names starting with "qt_" are Qt's internal ones and tell the reader nothing, so the
        // text stands alone.
        parts << (name.isEmpty() || name.startsWith(QLatin1String("qt_")) ? quoted(text) : name + u'=' + quoted(text));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

QString windowReport(const QWidget *window)
{
    if (!window)
        return QStringLiteral("(no window)");
    QString report = QStringLiteral("%1 %2").arg(QString::fromLatin1(window->metaObject()->className()),
                                                  quoted(window->windowTitle()));
    QString content;
    // The two special dialogs come first, since controlsReport would accept them too.
    if (const auto *dialog = qobject_cast<const QFileDialog *>(window))
        content = fileDialogReport(*dialog);
    else if (const auto *box = qobject_cast<const QMessageBox *>(window))
        content = boxReport(*box);
    else
        content = controlsReport(*window);
    if (!content.isEmpty())
        report += QStringLiteral(": ") + content;
    if (report.size() > kReportLimit)
        report = report.left(kReportLimit) + QStringLiteral("...");
    return report;
}

QString openWindowsReport()
{
    const QWidget *modal = QApplication::activeModalWidget();
    QStringList lines;
    for (const QWidget *w : QApplication::topLevelWidgets()) {
        // Hidden windows stay in Qt's list until destroyed, hence the check.
        if (w->isVisible())
            lines << (w == modal ? QStringLiteral("[modal] ") : QString()) + windowReport(w);
    }
    return lines.isEmpty() ? QStringLiteral("(no window open)") : lines.join(u'\n');
}

} // namespace qvl::test
