#include "app/DroppedFileOpen.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "app/FileCommands.h"
#include "app/QVL_Main.h"
#include "model/TypeData.h"
#include "table/QVL_ParaTable.h"

namespace qvl {

bool OpenDroppedParaFile(TMain &main, const QString &path)
{
    MainData.ParaNoList.clear();
    MainData.ParaValueList.clear();
    // The open ends by giving the grid the focus; a drop leaves it alone.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const bool loaded = OpenParaFile(main, path);
    if (focus && QApplication::focusWidget() != focus)
        focus->setFocus();
    return loaded;
}

void InstallDroppedFileOpen(TMain &main, TParameter &table)
{
    TMain *m = &main;
    table.OpenDroppedFile = [m](const QString &path) { OpenDroppedParaFile(*m, path); };
}

} // namespace qvl
