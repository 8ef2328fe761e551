#include "table/DroppedFiles.h"

#include "model/Datas.h"
#include "model/WaitCursor.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "state/AppState.h"
#include "state/SharedActions.h"

namespace qvl {

namespace {

int dropBox(const QString &text, MsgButtons buttons)
{
    return showMessage(text, Model.MsgBoxCaption, MsgIcon::Warning, buttons, Placement::mainWindow());
}

} // namespace

QStringList DroppedLocalFiles(const QList<QUrl> &urls, QStringList *notText)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            return {};
        const QString path = url.toLocalFile();
        // The name's own bytes: the address keeps them, its text may not.
        bool exact = true;
        if (url.host().isEmpty())
            decodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), &exact);
        if (!exact)
            notText->append(path);
        paths.append(path);
    }
    return paths;
}

QString DropExtensionKey(const QString &path)
{
    return nameOf(toInternalPath(path)).right(4).toUpper();
}

bool IsAdmittedDropKey(const QString &key)
{
    return key == ParaFileExtUpper || key == QLatin1String(".DAT") || key == QLatin1String(".CFG") ||
           key == QLatin1String(".PCL");
}

bool DropsAdmitted()
{
    return SharedActions::instance().mainWindowEnabled();
}

bool DropParaFiles(const QStringList &paths, int editCount, const std::function<void(const QString &)> &open,
                   const QStringList &notText)
{
    if (paths.isEmpty() || !DropsAdmitted())
        return false;
    if (paths.size() > 1) {
        dropBox(Msg(79), MsgButtons::Ok);
        return false;
    }
    if (editCount > 0 && dropBox(Msg(119), MsgButtons::OkCancel) != IdOk)
        return false;

    WaitCursor wait;
    // The path is used whole, however long it is.
    const QString path = toInternalPath(paths.first());
    if (!IsAdmittedDropKey(DropExtensionKey(path))) {
        dropBox(Model.InvalidInputMessage.isEmpty() ? Msg(67) : Model.InvalidInputMessage, MsgButtons::Ok);
        return false;
    }
    // Its text would open another file, or none: nothing is read.
    if (notText.contains(paths.first())) {
        dropBox(path + QStringLiteral("\n\n") + kFileNameNotText, MsgButtons::Ok);
        return false;
    }
    if (!open)
        return false;
    open(path);
    return true;
}

} // namespace qvl
