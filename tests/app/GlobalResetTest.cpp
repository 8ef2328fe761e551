// The program-folder fixture finds every global as the program starts it and
// leaves it so: each global registers its reset beside its definition.
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

#include "comm/CommState.h"
#include "comm/Link.h"
#include "comm/LinkLamp.h"
#include "comm/PortDirectory.h"
#include "identify/AulTimeUnit.h"
#include "identify/DriveIdentity.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "platform/Log.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "state/QVL_EnvOp.h"
#include "state/SharedActions.h"
#include "support/FakePort.h"
#include "support/ProgramFolder.h"

using namespace qvl;

namespace {

// Checks that building a ProgramFolder, and destroying it again, each put a changed global back to
// its starting value. Each row of kGlobals pairs an action that disturbs one global with a
// predicate that recognises its starting state. The parameterised test runs the action, builds the
// fixture and asks the predicate, then runs the action again inside the fixture's scope and asks
// once more after the scope has ended. The stray objects below are what some rows install. A
// separate test covers the open port, where the port itself has to be inspected as well as the
// global.
struct GlobalCase {
    const char *name;
    std::function<void()> change;
    std::function<bool()> asAtStart;
};

// GoogleTest finds this overload by argument-dependent lookup and so shows a failing parameter by
// its name, not as a dump of the struct's bytes.
void PrintTo(const GlobalCase &c, std::ostream *os)
{
    *os << c.name;
}

// Installed by a test that forgot to take them out again.
FakeClock strayClock;
// Static storage keeps the installed addresses valid through both halves of a test, and lets the
// predicates compare against them.
ScriptedMessageService strayBoxes;
MemorySecretStore straySecrets;
bool strayOpenerCalled = false;
class StrayDialog final : public AulTimeUnitDialog {
public:
    // The answer is irrelevant here, as the row compares only the dialog's address.
    AulTimeUnitAnswer ask(const AulTimeUnitQuestion &) override { return {}; }
} strayDialog;

// A row's change must leave a state that its asAtStart rejects, or the row proves nothing:
// CommTimeout goes to 999 where 200 is expected.
const GlobalCase kGlobals[] = {
    {"link state", [] { Link.CommError = 1; Link.CommTimeout = 999; },
     [] { return Link.CommError == 0 && Link.CommTimeout == 200; }},
    {"link settings", [] { RSset.ProtocolGr1 = 1; }, [] { return RSset.ProtocolGr1 == 0; }},
    {"link lamp", [] { LinkLamp::instance().failed(); }, [] { return LinkLamp::instance().image() == LinkLamp::Idle; }},
    {"shared commands", [] { SharedActions::instance().setBusy(true); },
     [] { return SharedActions::instance().mainWindowEnabled(); }},
    {"port opener",
     [] {
         // The opener is observed only by calling it, so the flag is cleared on each change; a
         // call from an earlier check cannot count.
         strayOpenerCalled = false;
         setPortOpener([](const QString &, QString *) {
             strayOpenerCalled = true;
             return std::shared_ptr<SerialPort>();
         });
     },
     [] {
         // Whether the open succeeds is ignored; only the flag tells if the stray opener was still
         // installed.
         openPortDevice(QStringLiteral("/nonexistent/tty"), nullptr);
         return !strayOpenerCalled;
     }},
    {"serial devices", [] { setSystemSerialDeviceLister([] { return QStringList{"/dev/ttyStray"}; }); },
     [] { return !PortDevices({QStringLiteral("COM1")}).contains(QStringLiteral("/dev/ttyStray")); }},
    {"start-up state", [] { App.StartupAbort = true; App.SaveFolder = QStringLiteral("/x"); },
     [] { return !App.StartupAbort && App.SaveFolder.isEmpty(); }},
    {"access", [] { Access.UserLevel = -1; }, [] { return Access.UserLevel == 0; }},
    {"parameter model", [] { NewParameters(); Model.WorkMode = 3; },
     [] { return Model.Parameters == nullptr && Model.WorkMode == 0; }},
    {"type data buffers", [] { MainData.DrvChkAct = true; MainData.ListBuff = {"x"}; },
     [] { return !MainData.DrvChkAct && MainData.ListBuff.isEmpty(); }},
    {"table view", [] { TableView.LimitHit = 1; }, [] { return TableView.LimitHit == 0; }},
    {"monitor", [] { Monitor.MonitorRunning = true; }, [] { return !Monitor.MonitorRunning; }},
    {"options", [] { QVLOption.Userid = QStringLiteral("someone"); }, [] { return QVLOption.Userid.isEmpty(); }},
    {"log", [] { logInfo(QStringLiteral("left over")); }, [] { return loggedLines().isEmpty(); }},
    {"clock", [] { setClock(&strayClock); }, [] { return &programClock() != &strayClock; }},
    {"message service", [] { setMessageService(&strayBoxes); }, [] { return &messageService() != &strayBoxes; }},
    {"secret store", [] { setSecretStore(&straySecrets); }, [] { return &secretStore() != &straySecrets; }},
    {"drive check windows", [] { DriveCheckUi.ShowOptionsDialog = [] {}; },
     [] { return !DriveCheckUi.ShowOptionsDialog; }},
    {"multi-rating dialog", [] { setAulTimeUnitDialog(&strayDialog); },
     [] { return aulTimeUnitDialog() != &strayDialog; }},
};

class FixtureReset : public ::testing::TestWithParam<GlobalCase> {};

TEST_P(FixtureReset, SetUpAndTearDownPutTheGlobalBack)
{
    const GlobalCase &c = GetParam();
    // Disturbing the global before the fixture exists makes set-up do the restoring; otherwise the
    // first check could pass on an untouched start value.
    c.change();
    {
        test::ProgramFolder folder(false);
        EXPECT_TRUE(c.asAtStart()) << "after set-up";
        // Set-up has already restored the global, so it is disturbed again to give tear-down
        // something to undo.
        c.change();
    }
    // The inner scope has ended, so the fixture's destructor has run by now.
    EXPECT_TRUE(c.asAtStart()) << "after tear-down";
}

INSTANTIATE_TEST_SUITE_P(Globals, FixtureReset, ::testing::ValuesIn(kGlobals),
                         [](const ::testing::TestParamInfo<GlobalCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, so "start-up state" becomes
                             // "startupstate". Two rows must not differ only in spaces or
                             // punctuation.
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p) {
                                 // The cast matters because std::isalnum is undefined for a
                                 // negative char.
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             }
                             return name;
                         });

// A port left open by a test is closed, not just dropped.
TEST(FixtureResetLink, ClosesTheOpenPort)
{
    FakeClock clock;
    // The test keeps its own share of the port, so it can still be inspected once Link has let go
    // of it.
    auto port = std::make_shared<FakePort>(clock);
    {
        test::ProgramFolder folder(false);
        Link.CommHandle = port;
        Link.CommPortOpen = 1;
    }
    EXPECT_TRUE(port->closed);
    EXPECT_FALSE(Link.CommHandle);
    EXPECT_EQ(Link.CommPortOpen, 0);
}

} // namespace
