#pragma once
// The pictures of the main window's tool buttons: the desktop's icon theme
// where it has a fitting freedesktop icon, else the program's own 24x24 SVG
// pictures, compiled into the resources under ":/icons/".

#include <QIcon>
#include <QString>
#include <span>

namespace qvl {

struct ToolPicture {
    const char *button;  // the tool button's objectName
    const char *theme;   // freedesktop icon name; empty: no theme icon fits
    const char *picture; // the program's own picture, ":/icons/<picture>.svg"
};

// Every tool button that has a picture, in tool bar order. The link lamp
// (ToolBline) draws its own.
std::span<const ToolPicture> toolPictures();

// The resource path of a picture of the program: ":/icons/<pictureName>.svg".
QString toolPicturePath(const QString &pictureName);

// The theme's icon `themeName` if the current theme (or its fallbacks) has
// one, else the program's picture. An empty theme name always gives the
// program's picture.
QIcon toolIcon(const QString &themeName, const QString &pictureName);

// toolIcon() of a tool button by its objectName; a null icon for a name
// that is not in toolPictures().
QIcon toolButtonIcon(const QString &buttonName);

// The program's own icon (":/program/qarvelt.svg"): the window icon of every
// window of the program and the picture of the About box.
QIcon programIcon();

} // namespace qvl
