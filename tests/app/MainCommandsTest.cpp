// The main window's commands as a whole: every caption and hint comes from
// its own key of the language file, and no two commands share a key of the
// keyboard.

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/QVL_Main.h"
#include "model/Datas.h"
#include "model/Language.h"
#include "platform/IniFile.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// Each test builds its own TMain, because what must exist before the window differs: the caption
// test has to load its marked language file first, the key test needs no texts at all.
class MainCommands : public ::testing::Test {
protected:
    test::ProgramFolder folder;
};

// The visible commands of the menus and the menu bar, separators left out.
QList<QAction *> menuCommands(TMain &main)
{
    QList<QAction *> out;
    for (QAction *top : main.menuBar()->actions()) {
        // An entry of the bar without a menu is itself a command. For a menu only the direct
        // entries are taken, so commands inside a submenu would not be covered.
        if (!top->menu()) {
            out.append(top);
            continue;
        }
        for (QAction *a : top->menu()->actions())
            if (!a->isSeparator())
                out.append(a);
    }
    return out;
}

TEST_F(MainCommands, EveryCaptionAndHintHasAKeyOfItsOwnInTheLanguageFile)
{
    // Each [Main] text of the English file becomes "@" and its key.
    IniFile lang(folder.file("lng/English.ini"));
    // Done before the language is loaded, so a caption shows which key it was read from: ToolB3
    // reads "@ToolB3". Two commands with the same English word still differ this way.
    for (const auto &[key, value] : lang.readSectionValues("Main"))
        ASSERT_TRUE(lang.writeString("Main", key, "@" + key));
    setLanguage("English");
    NewParameters()->FormCreate();
    TMain main;
    main.ApplyMainLanguage();

    QSet<QString> seen;
    // A text that did not come from the file lacks the "@" and fails the prefix check. The one set
    // serves menus, commands and tool buttons, so a key used twice across them is caught too.
    auto expectOwnKey = [&seen](const QString &text, const char *prefix, const QString &what) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("@") + prefix)) << what.toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(seen.contains(text)) << what.toStdString() << " shares " << text.toStdString();
        seen.insert(text);
    };
    for (QAction *top : main.menuBar()->actions())
        if (top->menu())
            expectOwnKey(top->menu()->title(), "Menu", top->menu()->objectName());
    for (QAction *a : menuCommands(main))
        expectOwnKey(a->text(), "Menu", a->objectName());
    for (QAction *a : main.ToolBar2->actions()) {
        if (a->isSeparator())
            continue;
        auto *button = qobject_cast<QToolButton *>(main.ToolBar2->widgetForAction(a));
        ASSERT_NE(button, nullptr) << a->objectName().toStdString();
        expectOwnKey(button->toolTip(), "ToolB", button->objectName());
    }
    // Compared directly, outside the check for own keys.
    EXPECT_EQ(main.OpenDialog1.title, "@ToolB3");
}

TEST_F(MainCommands, NoTwoCommandsShareAKey)
{
    TMain main;
    QList<QAction *> commands = menuCommands(main) + main.Inveter->actions() + main.actions();
    QHash<QKeySequence, QString> owners;
    for (QAction *a : commands) {
        if (a->shortcut().isEmpty())
            continue;
        const QString owner = owners.value(a->shortcut());
        // An empty owner means the key is new. The same name is let through, since the joined
        // lists can hold one action twice.
        EXPECT_TRUE(owner.isEmpty() || owner == a->objectName())
            << a->shortcut().toString().toStdString() << ": " << owner.toStdString() << " and "
            << a->objectName().toStdString();
        owners.insert(a->shortcut(), a->objectName());
    }
    // Two known keys show that the lists were really filled; with empty lists the loop would pass
    // unnoticed.
    EXPECT_EQ(owners.value(QKeySequence(Qt::Key_F9)), "InvStop");
    EXPECT_EQ(owners.value(QKeySequence(Qt::Key_F1)), "MMItoolsHelp");
}

} // namespace
