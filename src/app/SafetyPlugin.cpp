/*
 * Loads the plug-in library once, adds its menu command and, on that command, lends the plug-in
 * the program's link settings and open port. The global Safety holds the library, the resolved
 * entry point, the menu item and the last window; a null SafetyShowForm turns the command into a
 * no-op. SafetyDllLoad fills these fields, SafetyParameterClick uses them, and SafetyDllFree
 * clears them again.
 */
#include "app/SafetyPlugin.h"

#include <QAction>
#include <QFileInfo>
#include <QLibrary>
#include <QMenu>
#include <sys/stat.h>
#include <unistd.h>

#include "app/QVL_Main.h"
#include "app/SafetyPluginApi.h"
#include "comm/CommState.h"
#include "comm/Exchange.h"
#include "comm/Link.h"
#include "comm/LinkCheck.h"
#include "comm/SerialPort.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/ResetForTests.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

SafetyState Safety;
static const ResetForTests safetyReset([] { Safety.reset(); });

// Unloads first, because deleting a QLibrary does not unload it. The entry point and the window
// pointer lead into the library, so they are cleared along with it. The menu item is only
// forgotten here; its parent, the main window, owns it.
void SafetyState::reset()
{
    if (SafetyLibrary) {
        SafetyLibrary->unload();
        delete SafetyLibrary;
    }
    *this = SafetyState();
}

namespace {

void box(int message)
{
    showMessage(Msg(message), Msg(0), MsgIcon::Warning, MsgButtons::Ok, Placement::mainWindow());
}

// Only a library that nobody but its owner (the user or root) may change
// is loaded.
bool safeToLoad(const QString &path, QString *why)
{
    // Each refusal leaves a verb phrase in `why` that completes the log sentence "it %2." in
    // SafetyDllLoad. stat() follows a symbolic link, so the target's mode and owner are what
    // count.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        *why = QStringLiteral("cannot be examined");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = QStringLiteral("is not a plain file");
        return false;
    }
    // Mode 0755 passes; 0775 is refused for its group write bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = QStringLiteral("may be written by others");
        return false;
    }
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        *why = QStringLiteral("belongs to another user");
        return false;
    }
    return true;
}

} // namespace

QString SafetyLibraryPath()
{
    return joinPath(App.AppDir, QStringLiteral("libSafety.so"));
}

void SafetyDllLoad(TMain &main)
{
    if (Safety.SafetyLibrary)
        return; // loaded by an earlier selection of this run
    const QString path = SafetyLibraryPath();
    // QLibrary searches the system's library folders for a name without a full path, so only an
    // absolute path goes on.
    if (App.AppDir.isEmpty() || !QFileInfo(path).isAbsolute() || !QFileInfo::exists(path))
        return;
    QString why;
    if (!safeToLoad(path, &why)) {
        logWarning(QStringLiteral("The safety plug-in %1 is not loaded: it %2.").arg(path, why));
        box(110);
        return;
    }
    auto *lib = new QLibrary(path);
    if (!lib->load()) {
        logWarning(QStringLiteral("The safety plug-in %1 is not loaded: %2").arg(path, lib->errorString()));
        // SafetyLibrary is still null here, so a later call tries again and reports again. After a
        // missing "ShowForm" it is set, and later calls return at once.
        delete lib;
        box(110);
        return;
    }
    Safety.SafetyLibrary = lib;
    Safety.SafetyShowForm = reinterpret_cast<void *>(lib->resolve("ShowForm"));
    if (!Safety.SafetyShowForm) {
        box(111);
        return;
    }
    auto *item = new QAction(LangText(QStringLiteral("Main"), QStringLiteral("Menu52"),
                                      QStringLiteral("Safety/Parameter")),
                             &main);
    item->setObjectName(QStringLiteral("SafetyParameter"));
    main.connectCommand(item, [&main] { SafetyParameterClick(main); });
    const QList<QAction *> items = main.option->actions();
    // Inserts before the second entry, so the command becomes the second. With fewer than two
    // entries value() gives null, and insertAction then appends.
    main.option->insertAction(items.value(1, nullptr), item);
    Safety.SafetyParameter = item;
}

void SafetyParameterClick(TMain &main)
{
    Q_UNUSED(main);
    if (!Safety.SafetyShowForm)
        return;
    // Comes before the link's fields are read, so that `inf` describes the link as this check
    // leaves it.
    CheckCommunication();

    // `inf` holds bare pointers into these two strings, so they must outlive the call.
    const std::u16string langFile = App.LangIniPath.toStdU16String();
    // The station number the frames use, also when it was typed as "3.".
    const std::u16string stationNo = QString::number(RSset.stationNumber()).toStdU16String();
    QvlComParamInf inf{};
    inf.StructSize = sizeof(QvlComParamInf);
    inf.Version = QVL_SAFETY_API_VERSION;
    inf.LangFile = langFile.c_str();
    inf.Protocol = RSset.ProtocolGr1;
    inf.TimeOut = static_cast<uint16_t>(Link.CommTimeout);
    // Stays -1 unless the port is open and is a TermiosPort. The descriptor is only lent: the port
    // object keeps it.
    inf.ComHandle = -1;
    if (Link.CommPortOpen)
        if (const auto *port = dynamic_cast<const TermiosPort *>(Link.CommHandle.get()))
            inf.ComHandle = port->fd();
    inf.AppendNo = RSset.AppendNo ? 1 : 0;
    inf.Douhou = RSset.Douhou ? 1 : 0;
    // Its own wait after a MODBUS answer keeps the line's silence too, in
    // whole milliseconds.
    inf.FrameWait = static_cast<int32_t>((modbusSilenceUs(Link.CommDcb, Link.ModbusFrameGap) + 999) / 1000);
    inf.StationNo = stationNo.c_str();
    inf.NoStartChar = RSset.NoStartChar;
    inf.EEPWrite = QVLOption.EEPWriteEnable.Checked() ? 1 : 0;

    // The plug-in sends on the port itself: the line keeps the silence after
    // the last answer first.
    awaitLineSilence();
    const auto showForm = reinterpret_cast<QvlShowFormFunction>(Safety.SafetyShowForm);
    QvlSafetyForm *form = showForm(&inf);
    Safety.Safety = form;
    if (form && form->ReadyFlag == 1 && form->ShowModal)
        form->ShowModal(form);
    // The port is closed whether or not a window was shown.
    if (Link.CommPortOpen)
        CloseCommPort();
}

void SafetyDllFree()
{
    Safety.reset();
}

} // namespace qvl
