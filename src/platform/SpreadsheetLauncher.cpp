#include "platform/SpreadsheetLauncher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "platform/Log.h"
#include "platform/ResetForTests.h"

namespace qvl {

namespace {

class DesktopSpreadsheetLauncher final : public SpreadsheetLauncher {
public:
    bool openWorkbook(const QString &path) override
    {
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile())
            return false;
        // A file URL: the path reaches the opener as one argument, whatever
        // characters it holds.
        const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
        if (QDesktopServices::openUrl(url))
            return true;
        logWarning(QStringLiteral("No program of the desktop opened %1").arg(info.absoluteFilePath()));
        return false;
    }
};

SpreadsheetLauncher *g_launcher = nullptr;
const ResetForTests launcherReset([] { g_launcher = nullptr; });

} // namespace

SpreadsheetLauncher &spreadsheetLauncher()
{
    static DesktopSpreadsheetLauncher desktop;
    return g_launcher ? *g_launcher : desktop;
}

void setSpreadsheetLauncher(SpreadsheetLauncher *launcher)
{
    g_launcher = launcher;
}

} // namespace qvl
