#include "app/PcToolMenu.h"

#include <QAction>
#include <QMenu>

#include "app/FileCommands.h"
#include "app/QVL_Main.h"
#include "files/PcTools.h"

namespace qvl {

namespace {

// Marks the items made here, so that only they are destroyed again.
const char *const kPcToolItem = "qvlPcToolItem";

} // namespace

void PclPctAdd(TMain &main, QMenu &tools)
{
    PcToolListRead();

    // The items after the fixed ones go; an item made elsewhere is never
    // destroyed here, even when the fixed count was not taken yet.
    const QList<QAction *> items = tools.actions();
    for (qsizetype i = qMax(0, main.ToolsFixedCount); i < items.size(); ++i) {
        if (!items[i]->property(kPcToolItem).toBool())
            continue;
        tools.removeAction(items[i]);
        delete items[i];
    }
    if (PcTools.PcToolList.isEmpty())
        return;

    auto *separator = new QAction(&main);
    separator->setSeparator(true);
    separator->setObjectName(QStringLiteral("Separator"));
    separator->setProperty(kPcToolItem, true);
    tools.addAction(separator);
    for (int k = 0; k < PcTools.PcToolList.size(); ++k) {
        QAction *item = new QAction(PcTools.PcToolList[k].MenuCaption, &main);
        item->setData(k);
        item->setProperty(kPcToolItem, true);
        main.connectCommand(item, [&main, item] { MenuItemClick(main, item); });
        tools.addAction(item);
    }
}

void MenuItemClick(TMain &main, QAction *sender)
{
    if (!sender)
        return;
    bool ok = false;
    const int index = sender->data().toInt(&ok);
    if (!ok)
        return;
    PcToolRun(index, main.OpenDialog1, [&main](const QString &path) { PclFileMerge(main, path); });
}

} // namespace qvl
