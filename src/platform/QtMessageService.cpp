#include "platform/QtMessageService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "platform/Paths.h"

namespace qvl {

namespace {

// A box goes where its window's rule puts a box of its size. Its size is
// final only once the text is laid out, which may be after the box is first
// shown (a text that wraps, a text set while it is up): it is placed when it
// shows, once the events of its showing have run, and again whenever its size
// changes while it is up.
class PlacedMessageBox : public QMessageBox {
public:
    explicit PlacedMessageBox(const Placement &placement, QWidget *over = nullptr)
        : QMessageBox(over), m_placement(placement)
    {
    }

protected:
    void showEvent(QShowEvent *e) override
    {
        QMessageBox::showEvent(e);
        place();
        QTimer::singleShot(0, this, [this] { place(); });
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QMessageBox::resizeEvent(e);
        if (isVisible())
            place();
    }

private:
    void place()
    {
        if (m_placement.isDefault())
            return;
        const QPoint at = m_placement.place(frameGeometry().size());
        if (frameGeometry().topLeft() != at)
            move(at);
    }

    Placement m_placement;
};

struct ButtonDef {
    QMessageBox::StandardButton button;
    int result;
};

QList<ButtonDef> buttonsOf(MsgButtons b)
{
    switch (b) {
    case MsgButtons::Ok:
        return {{QMessageBox::Ok, IdOk}};
    case MsgButtons::OkCancel:
        return {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}};
    case MsgButtons::YesNo:
        return {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}};
    case MsgButtons::YesNoCancel:
        return {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}};
    case MsgButtons::RetryCancel:
        return {{QMessageBox::Retry, IdRetry}, {QMessageBox::Cancel, IdCancel}};
    case MsgButtons::AbortRetryIgnore:
        return {{QMessageBox::Abort, IdAbort}, {QMessageBox::Retry, IdRetry}, {QMessageBox::Ignore, IdIgnore}};
    }
    return {{QMessageBox::Ok, IdOk}};
}

// The file dialog of the program. Qt's own dialog decides by the rows
// selected in its view before the name in its field; a path typed key by key
// selects each folder on the way and may leave one selected (its view can
// report such a row as unselected when a row of the same number in another
// folder was unselected last), so Enter would open that folder instead of
// the file typed. What the field holds is what the user asked for: a
// selection that is not that name is dropped before the dialog decides.
// The save dialog also says why it stays open on a name the system cannot
// take (longer than a file name may be in its folder) instead of staying
// open without a word; its Save button stays available for such a name (Qt
// greys it out) and gives the same box as Enter.
class FileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // After setAcceptMode(AcceptSave).
    void keepSaveForLongNames()
    {
        auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QPushButton *save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        if (!field || !save)
            return;
        // Runs after the dialog's own update of the button on the same change.
        connect(field, &QLineEdit::textChanged, this, [this, save](const QString &text) {
            if (!save->isEnabled() && !text.isEmpty() && tooLong(QFileInfo(directory(), text)))
                save->setEnabled(true);
        });
    }

protected:
    void accept() override
    {
        dropSelectionNotTyped();
        const QStringList files = selectedFiles();
        if (acceptMode() == AcceptSave && !files.isEmpty() && refusedName(QFileInfo(files.first())))
            return;
        QFileDialog::accept();
    }

private:
    void dropSelectionNotTyped()
    {
        auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *view = findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QItemSelectionModel *selection = view ? view->selectionModel() : nullptr;
        if (!field || field->text().isEmpty() || !selection || !selection->hasSelection())
            return;
        const QModelIndexList rows = selection->selectedRows();
        if (rows.size() == 1 && rows.first().data().toString() == field->text())
            return;
        selection->clearSelection();
    }

    // Longer than a file name may be in its folder: `*bytes` its length, `*most` the limit.
    static bool tooLong(const QFileInfo &file, qsizetype *bytes = nullptr, long *most = nullptr)
    {
        if (file.exists())
            return false;
        const qsizetype length = QFile::encodeName(file.fileName()).size();
        long limit = ::pathconf(QFile::encodeName(file.absolutePath()).constData(), _PC_NAME_MAX);
        if (limit <= 0)
            limit = NAME_MAX;
        if (bytes)
            *bytes = length;
        if (most)
            *most = limit;
        return length > limit;
    }

    bool refusedName(const QFileInfo &file)
    {
        qsizetype bytes = 0;
        long most = 0;
        if (!tooLong(file, &bytes, &most))
            return false;
        const QString name = file.fileName();
        MessageRequest r;
        r.text = (name.size() > 40 ? name.left(40) + QChar(0x2026) : name) + QStringLiteral("\n\n") +
                 QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)) +
                 QStringLiteral(": %1 > %2").arg(bytes).arg(most);
        r.caption = windowTitle();
        r.icon = MsgIcon::Warning;
        r.placement = Placement::centredOver(frameGeometry());
        messageService().showMessage(r);
        return true;
    }
};

QString dialogFolder(const FileDialogRequest &r)
{
    const QString folder = toInternalPath(r.folder);
    if (r.fileName.isEmpty())
        return folder;
    return joinPath(folder, toInternalPath(r.fileName));
}

QString selectedFilter(const FileDialogRequest &r, const QStringList &filters)
{
    const int index = (r.filterIndex <= 0 ? 1 : r.filterIndex) - 1;
    return index < filters.size() ? filters[index] : QString();
}

} // namespace

namespace {

// A box of the request, above the program's windows.
void setUpBox(QMessageBox &box, const MessageRequest &request, const QList<ButtonDef> &defs)
{
    box.setWindowTitle(request.caption);
    // The texts are plain: a file name or a site's text that looks like
    // markup is shown as it is, never rendered.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    switch (request.icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons set;
    for (const ButtonDef &d : defs)
        set |= d.button;
    box.setStandardButtons(set);
    for (const ButtonDef &d : defs)
        if (d.result == (request.defaultResult ? request.defaultResult : defs.first().result))
            box.setDefaultButton(d.button);
}

} // namespace

int QtMessageService::showMessage(const MessageRequest &request)
{
    PlacedMessageBox box(request.placement);
    const QList<ButtonDef> defs = buttonsOf(request.buttons);
    setUpBox(box, request, defs);
    const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const ButtonDef &d : defs)
        if (d.button == clicked)
            return d.result;
    // Closed by the window's close box: Cancel where there is one, else the only answer.
    for (const ButtonDef &d : defs)
        if (d.result == IdCancel || d.result == IdNo)
            return d.result;
    return defs.first().result;
}

void QtMessageService::showNotice(const MessageRequest &request)
{
    static QPointer<QMessageBox> shown;
    if (shown)
        shown->close();
    // It belongs to the modal window it is shown over (the window of a
    // running operation, or a box of its own), so that the window manager
    // keeps it above that window: a modal notice behind it would take no
    // click and let the window take none either.
    QWidget *over = QApplication::activeModalWidget();
    if (!over)
        over = QApplication::activeWindow();
    auto *box = new PlacedMessageBox(request.placement, over);
    box->setObjectName(QStringLiteral("Notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    setUpBox(*box, request, buttonsOf(MsgButtons::Ok));
    // Modal, so that a modal window already up does not keep it from its
    // OK, but without a loop of its own: the caller goes on at once.
    box->setWindowModality(Qt::ApplicationModal);
    shown = box;
    box->show();
}

QString QtMessageService::openFileName(const FileDialogRequest &request)
{
    const QStringList filters = toQtNameFilters(request.filter);
    FileDialog dialog(QApplication::activeWindow(), request.title, dialogFolder(request),
                      filters.join(QStringLiteral(";;")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (const QString chosen = selectedFilter(request, filters); !chosen.isEmpty())
        dialog.selectNameFilter(chosen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString QtMessageService::saveFileName(const FileDialogRequest &request)
{
    const QStringList filters = toQtNameFilters(request.filter);
    QString chosen = selectedFilter(request, filters);
    FileDialog dialog(QApplication::activeWindow(), request.title, dialogFolder(request),
                          filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.keepSaveForLongNames();
    // A name typed without an extension takes that of the filter the user
    // has chosen, not one fixed before the dialog opened.
    const auto followFilter = [&dialog, &request](const QString &filter) {
        dialog.setDefaultSuffix(FilterSuffix(filter, request.defaultExtension));
    };
    followFilter(chosen.isEmpty() ? filters.value(0) : chosen);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, followFilter);
    if (!chosen.isEmpty())
        dialog.selectNameFilter(chosen);
    request.chosenFilterIndex = 0;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const qsizetype picked = filters.indexOf(dialog.selectedNameFilter());
    if (picked >= 0)
        request.chosenFilterIndex = static_cast<int>(picked) + 1;
    return dialog.selectedFiles().first();
}

} // namespace qvl
