// The safety plug-in: none, a library without its entry point, a library
// that others may write, the menu item's place, and the call: what the
// plug-in gets, when its window is shown, and the port closed after it.

#include <QAction>
#include <QFile>
#include <QLibrary>
#include <QMenu>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/QVL_Main.h"
#include "app/SafetyPlugin.h"
#include "app/SafetyPluginApi.h"
#include "comm/CommState.h"
#include "model/Datas.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

class SafetyPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLanguage("English");
        NewParameters()->FormCreate(); // the message list
    }
    void TearDown() override { SafetyDllFree(); }

    void install(const char *built, mode_t mode = 0755)
    {
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(built), SafetyLibraryPath()));
        ASSERT_EQ(::chmod(QFile::encodeName(SafetyLibraryPath()).constData(), mode), 0);
    }
    QStringList toolsItems() const
    {
        QStringList names;
        for (QAction *a : main.option->actions())
            names << a->objectName();
        return names;
    }
    // An entry of the plug-in the program loaded.
    template <typename F>
    F plugin(const char *name) const
    {
        return reinterpret_cast<F>(Safety.SafetyLibrary->resolve(name));
    }

    test::ProgramFolder folder;
    TMain main;
};

TEST_F(SafetyPluginTest, LoadingRefusesWhatItCannotTrust)
{
    struct Case {
        const char *what;
        const char *library; // null: no file
        mode_t mode;
        QStringList texts;
    } cases[] = {
        {"no plug-in", nullptr, 0755, {}},
        {"no entry point", QVL_TEST_PLUGIN_NO_ENTRY, 0755, {Msg(111)}},
        {"a library others may write", QVL_TEST_PLUGIN, 0757, {Msg(110)}},
        {"a library its group may write", QVL_TEST_PLUGIN, 0775, {Msg(110)}},
    };
    const QStringList before = toolsItems();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SafetyDllFree();
        QFile::remove(SafetyLibraryPath());
        folder.boxes.clear();
        if (c.library)
            install(c.library, c.mode);
        SafetyDllLoad(main);
        EXPECT_EQ(folder.boxes.texts(), c.texts);
        EXPECT_EQ(toolsItems(), before);
        EXPECT_EQ(Safety.SafetyShowForm, nullptr);
    }
}

TEST_F(SafetyPluginTest, TheItemFollowsEnvironmentOptionsAndCallsThePlugin)
{
    install(QVL_TEST_PLUGIN);
    SafetyDllLoad(main);
    ASSERT_NE(Safety.SafetyShowForm, nullptr) << folder.boxes.texts().join('|').toStdString();
    const QStringList items = toolsItems();
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(items.mid(0, 4), (QStringList{"MMItoolsSetting", "SafetyParameter", "AddRemoveType", "MMIMt"}));
    EXPECT_EQ(Safety.SafetyParameter->text(), "Safety/Parameter");
    // A second selection of the drive does not add a second item.
    SafetyDllLoad(main);
    EXPECT_EQ(toolsItems(), items);

    const auto setMode = plugin<void (*)(int)>("TestSetMode");
    const auto calls = plugin<int (*)()>("TestCalls");
    const auto shown = plugin<int (*)()>("TestShown");
    const auto last = plugin<const QvlComParamInf *(*)()>("TestLast");
    const auto station = plugin<const char16_t *(*)()>("TestStationNo");
    const auto lang = plugin<const char16_t *(*)()>("TestLangFile");
    ASSERT_TRUE(setMode && calls && shown && last && station && lang);

    // Without a drive the plug-in is still called; the window is shown
    // only when it says it is ready.
    const struct {
        int mode;
        int shown;
    } cases[] = {{0, 0}, {2, 0}, {1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        setMode(c.mode);
        // Typed with a point, it is the number the frames use.
        RSset.IdNmb = c.mode == 2 ? "12." : "12";
        QVLOption.EEPWriteEnable.setChecked(c.mode == 1);
        Safety.SafetyParameter->trigger();
        EXPECT_EQ(calls(), 1);
        EXPECT_EQ(shown(), c.shown);
        const QvlComParamInf &inf = *last();
        EXPECT_EQ(inf.Version, QVL_SAFETY_API_VERSION);
        EXPECT_EQ(inf.StructSize, sizeof(QvlComParamInf));
        EXPECT_EQ(QString::fromStdU16String(station()), "12");
        EXPECT_EQ(QString::fromStdU16String(lang()), App.LangIniPath);
        EXPECT_EQ(inf.EEPWrite, c.mode == 1 ? 1 : 0);
        // The line's silence at 19200 bps with parity (2.006 ms), whole milliseconds.
        EXPECT_EQ(inf.FrameWait, 3);
        EXPECT_EQ(inf.ComHandle, -1);
        EXPECT_EQ(Link.CommPortOpen, 0);
    }
}

} // namespace
