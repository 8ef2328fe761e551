/*
 * Checks that registered resets run by phase, and within a phase in the order registered. Static
 * objects register lambdas before main(), and each lambda adds its name to one shared list that
 * the tests compare.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "platform/ResetForTests.h"

using namespace qvl;

namespace {

// Built on first use, so it is ready whatever order static objects are constructed in.
QStringList &ran()
{
    static QStringList r;
    return r;
}

// Registered out of phase order, as source files register in any order.
const ResetForTests logReset([] { ran().append(QStringLiteral("log")); }, ResetPhase::Log);
// Names no phase, and must run with the State ones.
const ResetForTests firstState([] { ran().append(QStringLiteral("state 1")); });
const ResetForTests linkReset([] { ran().append(QStringLiteral("link")); }, ResetPhase::Link);
const ResetForTests secondState([] { ran().append(QStringLiteral("state 2")); }, ResetPhase::State);

} // namespace

TEST(ResetRegistry, AllPhasesRunTheLinkFirstAndTheLogLast)
{
    // The list outlives each test, so it is emptied before every run.
    ran().clear();
    resetAllForTests();
    EXPECT_EQ(ran(), QStringList({"link", "state 1", "state 2", "log"}));
}

TEST(ResetRegistry, APhaseRunsItsOwnResetsAlone)
{
    const struct {
        ResetPhase phase;
        QStringList expected;
    } cases[] = {
        {ResetPhase::Link, {"link"}},
        {ResetPhase::State, {"state 1", "state 2"}},
        {ResetPhase::Log, {"log"}},
    };
    for (const auto &c : cases) {
        ran().clear();
        resetForTests(c.phase);
        EXPECT_EQ(ran(), c.expected) << "phase " << static_cast<int>(c.phase);
    }
}
