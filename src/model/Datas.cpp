/*
 * Holds the global model state and the data window with its parameter tables, and fills the
 * window's message list from the language file. NewParameters replaces the window and points
 * Model.Parameters at it; FormCreate must follow to size the tables and read the messages. Once
 * the table has its rows, RebuildComNoList derives the number list and index from them. Msg reads
 * through Model.Parameters and falls back to a few built-in texts, so it also works before a
 * language file is read.
 */
#include "model/Datas.h"

#include <QFileInfo>

#include "model/TypeXmlFile.h"
#include "state/AppState.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/ResetForTests.h"

namespace qvl {

// Same order as the PD columns, so that PD::Default (2) picks "Default"; a new column needs an
// entry in both.
const QStringList ParaDatHeadings = {
    QStringLiteral("ComNo"), QStringLiteral("DIndex"), QStringLiteral("Default"),
    QStringLiteral("FName"), QStringLiteral("FTitle"), QStringLiteral("Unit"),
    QStringLiteral("Byte"), QStringLiteral("Sign"), QStringLiteral("HIndex"),
    QStringLiteral("High"), QStringLiteral("LIndex"), QStringLiteral("Low"),
    QStringLiteral("TMul"), QStringLiteral("Mul"), QStringLiteral("Memory"),
    QStringLiteral("Flag"), QStringLiteral("Quick"), QStringLiteral("Current/VoltIndex"),
    QStringLiteral("No"),
};

const QStringList UParaHeadings = {
    QStringLiteral("Value"), QStringLiteral("HValue"), QStringLiteral("LValue"),
    QStringLiteral("ChangeIndex"), QStringLiteral("WriteIndex"), QStringLiteral("HexIndex"),
    QStringLiteral("BlindIndex"), QStringLiteral("SelectIndex"), QStringLiteral("OneSelectIndex"),
    QStringLiteral("CommErrIndex"), QStringLiteral("No"),
};

const QString TParameters::LanguageFileFilter =
    QStringLiteral("Language Data (*.ini)|*.ini|All Files (*.*)|*.*");

ModelState Model;
static const ResetForTests modelReset([] { Model.reset(); });

void ModelState::reset()
{
    Parameters = nullptr;
    ownedParameters.reset();
    // -1 stands for an empty table: loops from 0 to ParaLastIndex then do not run at all.
    ParaLastIndex = -1;
    UserParaLastIndex = 0;
    DispLastIndex = 0;
    QuickCount = 0;
    WorkLastRow = 0;
    WorkMode = 0;
    WorkStarted = false;
    ShowWorkResult = false;
    CompareStartLine = 0;
    CompareCapaParams = false;
    BlindMode = false;
    BlindCount = 0;
    ComNoList.clear();
    ComNoIndex.clear();
    CurrentInverter = inverter();
    MsgBoxCaption.clear();
    InvalidInputMessage.clear();
    InvTablePath.clear();
    CapFilePath.clear();
}

TParameters *NewParameters()
{
    // The assignment destroys the previous window, so pointers and references into its tables are
    // invalid from here on.
    Model.ownedParameters = std::make_unique<TParameters>();
    Model.Parameters = Model.ownedParameters.get();
    return Model.Parameters;
}

TParameters::TParameters() = default;

namespace {

const QString kConfirmation = QStringLiteral("Confirmation");

void startupBox(const QString &text)
{
    showMessage(text, kConfirmation, MsgIcon::Warning, MsgButtons::Ok, Placement::mainWindow());
}

// Messages are numbered by their position in [General]; a key list that is
// not Message1..MessageN in order means the numbers have shifted.
void checkMessageKeys(const QString &path, const QStringList &keys)
{
    for (int i = 0; i < keys.size(); ++i) {
        const QString expected = QStringLiteral("Message%1").arg(i + 1);
        // One missing key shifts those after it, so only the first mismatch is logged: with
        // Message1 followed by Message3, the second key is reported.
        if (keys[i].compare(expected, Qt::CaseInsensitive) != 0) {
            logWarningOnce(QStringLiteral("language-keys:") + path,
                           QStringLiteral("%1: [General] key %2 is \"%3\" where \"%4\" was expected; "
                                          "messages are numbered by position, so the texts from here on "
                                          "may not match their use.")
                               .arg(path)
                               .arg(i + 1)
                               .arg(keys[i], expected));
            return;
        }
    }
}

} // namespace

void TParameters::FormCreate()
{
    if (App.StartupAbort)
        return;

    // Parameter i sits in row i + 1 and row 0 holds none, so 3000 rows take at most 2999
    // parameters.
    ParaDat.setRowCount(kMaxParameterRows);
    UPara.setRowCount(kMaxParameterRows);
    BlindSnapshot.assign(kMaxParameterRows, QString());

    const QString closed = App.ProductTitle + QStringLiteral(" is closed.");
    if (App.LangIniPath.isEmpty() || !QFileInfo(App.LangIniPath).isFile()) {
        startupBox(QStringLiteral("Not found Language data file."));
        FileDialogRequest req;
        req.folder = App.LangFolder;
        req.filter = LanguageFileFilter;
        req.filterIndex = 0;
        const QString chosen = toInternalPath(messageService().openFileName(req));
        if (chosen.isEmpty()) {
            startupBox(closed);
            // Cancelling the file dialog ends the start here, with the message list still unread.
            App.StartupAbort = true;
            return;
        }
        App.LangFolder = folderOf(chosen);
        App.LangIniPath = joinPath(App.LangFolder, nameOf(chosen));
    }

    const IniFile lang(App.LangIniPath);
    const QList<QPair<QString, QString>> general = lang.readSectionValues(QStringLiteral("General"));
    MsgSec.clear();
    Messages.clear();
    // Both lists are filled side by side, so MsgSec[n] is the key of Messages[n].
    for (const auto &kv : general) {
        MsgSec.append(kv.first);
        Messages.append(kv.second);
    }

    if (MsgSec.isEmpty()) {
        startupBox(QStringLiteral("Selected Language data file is not valid.\n") + closed);
        App.StartupAbort = true;
        return;
    }

    checkMessageKeys(App.LangIniPath, MsgSec);
    // Msg looks in Model.Parameters, so this object must already be installed there and its list
    // filled; otherwise the captions come from the built-in texts or another window.
    Model.MsgBoxCaption = Msg(0);
    Model.InvalidInputMessage = Msg(67);
    ParaDatColRatio = 1.0 / ParaDat.ColCount();
    UParaColRatio = 1.0 / UPara.ColCount();
}

QString BuiltInMessage(int n)
{
    switch (n) {
    case 0:
        return kConfirmation;
    case 67:
        return QStringLiteral("Data is incorrect.");
    case 85:
        return App.ProductTitle + QStringLiteral(" is closed.");
    default:
        return QString();
    }
}

QString Msg(int n)
{
    const TParameters *p = Model.Parameters;
    // An empty text inside the list is returned as it is; the fallback serves numbers outside the
    // list or a missing window. With 60 messages, Msg(67) gives the built-in text and Msg(70) an
    // empty one.
    if (p && n >= 0 && n < p->Messages.size())
        return p->Messages[n];
    return BuiltInMessage(n);
}

QString NotSavedText(const QString &path, const QString &reason)
{
    return Msg(16) + u'\n' + path + u'\n' + reason;
}

void ShowNotSaved(const QString &path, const QString &reason, const Placement &where)
{
    showMessage(NotSavedText(path, reason), boxCaption(), MsgIcon::Warning, MsgButtons::Ok, where);
}

void RebuildComNoList()
{
    Model.ComNoList.clear();
    Model.ComNoIndex.clear();
    const TParameters *p = Model.Parameters;
    if (!p)
        return;
    // Four characters and a comma for each number, plus one spare byte: 3 parameters reserve 16.
    Model.ComNoList.reserve((Model.ParaLastIndex + 1) * 5 + 1);
    for (int i = 0; i <= Model.ParaLastIndex; ++i) {
        const QString comNo = p->ParaDat.Cells(PD::ComNo, i + 1);
        Model.ComNoList += comNo.toLatin1();
        Model.ComNoList += ',';
        // With a duplicate number the first row wins in the index, while ComNoList keeps both, so
        // that its entry i still stands for parameter i.
        if (!Model.ComNoIndex.contains(comNo))
            Model.ComNoIndex.insert(comNo, i);
    }
}

} // namespace qvl
