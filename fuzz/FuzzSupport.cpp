/*
 * Builds the process-wide environment the fuzz targets run in and turns their raw input into
 * files, byte arrays or lines. startProgram has to come first: it creates the temporary folder
 * that programFolder reports and writeInput writes below. Before that call programFolder is empty,
 * and a path built on it would start at the file system's root.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "files/ParaFile.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/Log.h"
#include "platform/MessageService.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "support/SampleDriveData.h"

namespace qvl::fuzz {

namespace {

// Answers every box at once. A box that offers a retry is declined, so that
// a reader cannot ask the same question for ever; every other box takes the
// answer that goes on (Yes, OK, Ignore), which reaches the most code.
class QuietMessageService final : public MessageService {
public:
    int showMessage(const MessageRequest &request) override
    {
        switch (request.buttons) {
        case MsgButtons::Ok:
        case MsgButtons::OkCancel:
            return IdOk;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return IdYes;
        case MsgButtons::RetryCancel:
            return IdCancel;
        case MsgButtons::AbortRetryIgnore:
            return IdIgnore;
        }
        return IdCancel;
    }
    // An empty name counts as a cancelled dialog, so a command that asks for a file gives up.
    QString openFileName(const FileDialogRequest &) override { return {}; }
    QString saveFileName(const FileDialogRequest &) override { return {}; }
};

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + u'/' + QDir(from).relativeFilePath(src);
        // QFile::copy creates no folders, so the parent has to exist first.
        QDir().mkpath(QFileInfo(dst).path());
        QFile::copy(src, dst);
    }
}

QTemporaryDir *folder = nullptr;

} // namespace

void startProgram(bool loadDrive)
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does;
    // hence the statics.
    static int argc = 1;
    static char name[] = "qarvelt-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = nullptr;
    if (app)
        return;
    app = new QCoreApplication(argc, argv);
    qInstallMessageHandler(dropMessages);
    static QuietMessageService quiet;
    setMessageService(&quiet);

    folder = new QTemporaryDir;
    // The copy precedes the path lookups below, and setProgramFolder precedes setLanguage, which
    // searches the language folder it sets.
    copyTree(QStringLiteral(QVL_DATA_DIR), folder->path());
    setProgramFolder(folder->path());
    setLanguage(QStringLiteral("English"));
    App.LoadFolder = folder->path();
    App.SaveFolder = folder->path();
    if (!loadDrive)
        return;

    // qFatal still ends the process although dropMessages swallows its text.
    if (!test::loadSampleDriveFrom(folder->path()))
        qFatal("fuzz: the sample drive's tables do not load");
}

QString programFolder()
{
    return folder ? folder->path() : QString();
}

void resetParameterSet()
{
    ResetToShipmentValues();
    clearLog();
}

QString writeInput(const QString &relative, const uint8_t *data, size_t size)
{
    const QString path = programFolder() + u'/' + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // Truncating keeps the tail of a longer earlier input out of the file.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

QByteArray bytesOf(const uint8_t *data, size_t size)
{
    // The bytes are copied, so the result does not depend on the caller's buffer.
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

QStringList linesOf(const uint8_t *data, size_t size)
{
    return splitLines(decodeText(bytesOf(data, size)));
}

} // namespace qvl::fuzz
