#pragma once
// Every message box and file dialog of the program goes through one service:
// it builds the box, places it by the rule of the calling window before it is
// shown, and returns the answer. The windows install the Qt service; tests
// install a scripted one. Core code asks the user only through here.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace qvl {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

// Answers, numbered as the Windows message box numbers them.
enum MsgResult { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

// Where a box goes, from its size. Each window has its rule.
class Placement {
public:
    enum class Kind { Default, MainWindow, Screen640, CentredOver };

    // No rule: the toolkit places the box.
    Placement() = default;
    // The main window's rule and that of most windows:
    // x = (640 - w) / 2, y = 480 - (h + 402) / 2.
    static Placement mainWindow() { return Placement(Kind::MainWindow, {}); }
    // Centred in a 640 x 480 screen: x = (640 - w) / 2, y = (480 - h) / 2.
    static Placement screen640() { return Placement(Kind::Screen640, {}); }
    // Centred over a window's frame.
    static Placement centredOver(const QRect &frame) { return Placement(Kind::CentredOver, frame); }

    Kind kind() const { return m_kind; }
    bool isDefault() const { return m_kind == Kind::Default; }
    // Top-left corner for a box of this size; each division truncates toward
    // zero and a negative coordinate becomes 0.
    QPoint place(const QSize &box) const;

private:
    Placement(Kind k, const QRect &r) : m_kind(k), m_over(r) {}
    Kind m_kind = Kind::Default;
    QRect m_over;
};

struct MessageRequest {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::Warning;
    MsgButtons buttons = MsgButtons::Ok;
    int defaultResult = 0; // 0: the first button
    Placement placement;
};

// The first button's answer of a button set.
int firstButtonResult(MsgButtons buttons);

struct FileDialogRequest {
    QString title;
    QString folder;
    QString fileName;
    // Filter in the "Text (*.txt)|*.txt|All Files (*.*)|*.*" form.
    QString filter;
    int filterIndex = 1; // 1-based; 0 counts as 1
    // The extension of a typed name without one when the chosen filter
    // names none (FilterSuffix).
    QString defaultExtension;
    // Set by the service when the dialog is accepted: the filter the user
    // left selected (1-based); 0 when the service cannot tell.
    mutable int chosenFilterIndex = 0;
};

// "A (*.a)|*.a|B|*.b" -> "A (*.a) (*.a);;B (*.b)": the name filters a Qt file dialog takes.
QStringList toQtNameFilters(const QString &filter);

// The extension a save dialog gives a typed name that has none, as the
// program's Windows users know it: that of the filter chosen in the dialog
// ("Monitor Picture(*.jpg) (*.jpg)" gives "jpg"), or `fallback` (the
// request's defaultExtension) when the filter's first pattern names no
// single extension ("*.*").
QString FilterSuffix(const QString &qtNameFilter, const QString &fallback);

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual int showMessage(const MessageRequest &request) = 0;
    // A box with OK that the caller does not wait for: what runs goes on
    // while it is up (a monitoring run, a transfer). A new one takes the
    // place of one still up.
    virtual void showNotice(const MessageRequest &request) { showMessage(request); }
    // The chosen file's path, empty when cancelled.
    virtual QString openFileName(const FileDialogRequest &request) = 0;
    virtual QString saveFileName(const FileDialogRequest &request) = 0;
};

// The service in use. Without one installed, boxes go to the log and take the
// default answer, and file dialogs are cancelled.
MessageService &messageService();
void setMessageService(MessageService *service);

// Shows a box and lets pending events run afterwards.
int showMessage(const QString &text, const QString &caption, MsgIcon icon = MsgIcon::Warning,
                MsgButtons buttons = MsgButtons::Ok, const Placement &placement = Placement::mainWindow());

// Shows a box with OK without waiting for it (MessageService::showNotice).
void showNotice(const QString &text, const QString &caption, MsgIcon icon = MsgIcon::Warning,
                const Placement &placement = Placement::mainWindow());

// Installs a service for the lifetime of a scope.
class ScopedMessageService {
public:
    explicit ScopedMessageService(MessageService &s) { setMessageService(&s); }
    ~ScopedMessageService() { setMessageService(nullptr); }
    ScopedMessageService(const ScopedMessageService &) = delete;
    ScopedMessageService &operator=(const ScopedMessageService &) = delete;
};

} // namespace qvl
