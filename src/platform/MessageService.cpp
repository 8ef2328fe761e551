/*
 * Answers requests for message boxes and file dialogs through one installed service, or through a
 * built-in one that logs boxes and cancels file dialogs. showMessage() and showNotice() first ask
 * whether the program is ending; if so they log the text and show nothing, otherwise they pack a
 * request and pass it on. The placement and filter helpers turn the program's own rules into
 * coordinates and Qt name filters for a service to use.
 */
#include "platform/MessageService.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/ProcessSignals.h"
#include "platform/ResetForTests.h"

namespace qvl {

QPoint Placement::place(const QSize &box) const
{
    const int w = box.width();
    const int h = box.height();
    int x = 0;
    int y = 0;
    switch (m_kind) {
    case Kind::Default:
    case Kind::MainWindow:
        x = (640 - w) / 2;
        // A box of 300 x 150 goes to x = 340 / 2 = 170 and y = 480 - 552 / 2 = 204.
        y = 480 - (h + 402) / 2;
        break;
    case Kind::Screen640:
        x = (640 - w) / 2;
        y = (480 - h) / 2;
        break;
    case Kind::CentredOver:
        x = m_over.left() + (m_over.width() - w) / 2;
        y = m_over.top() + (m_over.height() - h) / 2;
        break;
    }
    return QPoint(x < 0 ? 0 : x, y < 0 ? 0 : y);
}

int firstButtonResult(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
        return IdOk;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
        return IdYes;
    case MsgButtons::RetryCancel:
        return IdRetry;
    case MsgButtons::AbortRetryIgnore:
        return IdAbort;
    }
    return IdOk;
}

QStringList toQtNameFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(u'|');
    // Names and patterns come in pairs; a last name without patterns is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        const QString name = parts[i];
        // A name that already shows its patterns is left as it is: "Text (*.txt)" stays, while
        // "Text" becomes "Text (*.txt)".
        if (name.contains(u'(' + patterns + u')'))
            out.append(name);
        else
            out.append(name + QStringLiteral(" (") + patterns + u')');
    }
    return out;
}

QString FilterSuffix(const QString &qtNameFilter, const QString &fallback)
{
    // The last brackets hold the patterns, as the name may have brackets of its own. "Picture
    // (*.jpg *.png)" gives "jpg", from the first pattern.
    const qsizetype open = qtNameFilter.lastIndexOf(u'(');
    const qsizetype close = qtNameFilter.lastIndexOf(u')');
    const QString patterns = open >= 0 && close > open ? qtNameFilter.mid(open + 1, close - open - 1) : qtNameFilter;
    const QString first = patterns.trimmed().section(u' ', 0, 0);
    if (!first.startsWith(QLatin1String("*.")))
        return fallback;
    const QString suffix = first.mid(2);
    // A second dot also rules the pattern out, so "*.tar.gz" gives the fallback.
    for (const QChar c : suffix)
        if (c == u'*' || c == u'?' || c == u'[' || c == u'.')
            return fallback;
    return suffix.isEmpty() ? fallback : suffix;
}

namespace {

class HeadlessMessageService final : public MessageService {
public:
    int showMessage(const MessageRequest &r) override
    {
        logWarning(QStringLiteral("[%1] %2").arg(r.caption, r.text));
        return r.defaultResult ? r.defaultResult : firstButtonResult(r.buttons);
    }
    QString openFileName(const FileDialogRequest &) override { return {}; }
    QString saveFileName(const FileDialogRequest &) override { return {}; }
};

MessageService *g_service = nullptr;
const ResetForTests serviceReset([] { g_service = nullptr; });

} // namespace

MessageService &messageService()
{
    static HeadlessMessageService headless;
    return g_service ? *g_service : headless;
}

void setMessageService(MessageService *service)
{
    // The service is not owned: it must stay alive while installed, and null brings the logging
    // one back.
    g_service = service;
}

namespace {

// The answer of a box closed without a button pressed: Cancel or No where
// the box has one, else its first.
int closedBoxResult(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
        return IdCancel;
    case MsgButtons::YesNo:
        return IdNo;
    case MsgButtons::Ok:
    case MsgButtons::AbortRetryIgnore:
        break;
    }
    return firstButtonResult(buttons);
}

// Nobody answers once the program's end has begun: the box goes to the log.
bool unshownAtTheEnd(const QString &text, const QString &caption)
{
    if (!programEnding())
        return false;
    logWarning(QStringLiteral("[%1] %2 (not shown: the program is ending)").arg(caption, text));
    return true;
}

} // namespace

int showMessage(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons,
                const Placement &placement)
{
    if (unshownAtTheEnd(text, caption))
        return closedBoxResult(buttons);
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.buttons = buttons;
    r.placement = placement;
    const int answer = messageService().showMessage(r);
    // The answer is held in a local while pending events run, so code they call can show a further
    // box without altering it.
    programClock().processEvents();
    return answer;
}

void showNotice(const QString &text, const QString &caption, MsgIcon icon, const Placement &placement)
{
    if (unshownAtTheEnd(text, caption))
        return;
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    r.placement = placement;
    // No events are run here. A service that does not override showNotice() passes the request to
    // its showMessage() and may wait there.
    messageService().showNotice(r);
}

} // namespace qvl
