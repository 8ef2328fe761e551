#include "table/DroppedFiles.h"

#include <QSysInfo>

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

// A host of a "file:" address that is this machine.
bool isThisMachine(const QString &host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

} // namespace

QList<QUrl> UriListUrls(const QByteArray &list)
{
    QList<QUrl> urls;
    for (QByteArray line : list.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // What an address may not hold as it stands goes as "%XX".
        QByteArray encoded;
        for (const char ch : std::as_const(line)) {
            const auto b = static_cast<unsigned char>(ch);
            if (b <= 0x20 || b >= 0x7F)
                encoded += '%' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
            else
                encoded += ch;
        }
        urls.append(QUrl::fromEncoded(encoded, QUrl::TolerantMode));
    }
    return urls;
}

QStringList DroppedLocalFiles(const QList<QUrl> &urls, QStringList *notText)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            return {};
        // A host names the machine the file is on: the path of another
        // machine's file would name a file of this one.
        QUrl local = url;
        if (!url.host().isEmpty()) {
            if (!isThisMachine(url.host()))
                return {};
            local.setHost(QString());
        }
        const QString path = local.toLocalFile();
        // The name's own bytes: the address keeps them, its text may not.
        // U+FFFD stands where a drop (a drag source, or the toolkit reading
        // the list as text) could not carry a byte of the name: such a name
        // may be that of another file.
        bool exact = true;
        decodeFileName(QByteArray::fromPercentEncoding(local.path(QUrl::FullyEncoded).toLatin1()), &exact);
        if (!exact || path.contains(QChar::ReplacementCharacter))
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
    // The path is used whole, however long it is, and as it is.
    const QString path = paths.first();
    if (!IsAdmittedDropKey(DropExtensionKey(path))) {
        dropBox(Model.InvalidInputMessage.isEmpty() ? Msg(67) : Model.InvalidInputMessage, MsgButtons::Ok);
        return false;
    }
    // Its text would open another file, or none: nothing is read.
    if (notText.contains(paths.first())) {
        dropBox(path + QStringLiteral("\n\n") + kFileNameNotText, MsgButtons::Ok);
        return false;
    }
    // Nor would the program's own paths keep it: the file it saved to would
    // be another.
    if (path.contains(u'\\')) {
        dropBox(path + QStringLiteral("\n\n") + kFileNameBackslash, MsgButtons::Ok);
        return false;
    }
    if (!open)
        return false;
    open(path);
    return true;
}

} // namespace qvl
