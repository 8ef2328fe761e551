#include "app/ToolIcons.h"

namespace qvl {

namespace {

// Theme names only where the freedesktop name means the same thing. The
// drive's own commands (the serial line, reading and writing parameters,
// the comparison, the display modes, the key pad) have none: a theme's
// go-up/go-down arrows or network icon would say something else, and would
// make the import and export buttons look alike.
constexpr ToolPicture kToolPictures[] = {
    {"ToolBnew", "document-new", "new"},
    {"ToolBopen", "document-open", "open"},
    {"ToolBsav", "document-save", "save"},
    {"ToolBsavas", "document-save-as", "save-as"},
    {"ToolBprinter", "document-page-setup", "page-setup"},
    {"ToolBprint", "document-print-preview", "print"},
    {"ToolBrs", "", "serial-setup"},
    {"ToolBTable", "x-office-spreadsheet", "parameter-table"},
    {"ToolBundo", "edit-undo", "undo"},
    {"ToolBredo", "edit-redo", "redo"},
    {"ToolBpr", "", "import"},
    {"ToolBpw", "", "export"},
    {"ToolBpsr", "", "import-selected"},
    {"ToolBpsw", "", "export-selected"},
    {"ToolBpcp", "", "compare"},
    {"ToolBfind", "edit-find", "find"},
    {"ToolBCV", "", "current-voltage"},
    {"ToolBQuick", "", "quick"},
    {"ToolBpanel", "", "key-pad"},
    {"ToolBInvInfo", "dialog-information", "inverter-info"},
    {"ToolBmon", "utilities-system-monitor", "monitoring"},
    {"ToolBop", "preferences-system", "options"},
    {"ToolBhelp", "help-contents", "help"},
};

} // namespace

std::span<const ToolPicture> toolPictures()
{
    return kToolPictures;
}

QString toolPicturePath(const QString &pictureName)
{
    return QStringLiteral(":/icons/") + pictureName + QStringLiteral(".svg");
}

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/program/qarvelt.svg"));
}

QIcon toolIcon(const QString &themeName, const QString &pictureName)
{
    const QIcon own(toolPicturePath(pictureName));
    if (themeName.isEmpty())
        return own;
    return QIcon::fromTheme(themeName, own);
}

QIcon toolButtonIcon(const QString &buttonName)
{
    for (const ToolPicture &p : kToolPictures)
        if (buttonName == QLatin1String(p.button))
            return toolIcon(QString::fromLatin1(p.theme), QString::fromLatin1(p.picture));
    return {};
}

} // namespace qvl
