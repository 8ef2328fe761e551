#include "platform/ResetForTests.h"

#include <utility>
#include <vector>

namespace qvl {

namespace {

struct Registered {
    ResetPhase phase;
    std::function<void()> reset;
};

// A function-local list: registrations run during static initialisation, in
// an order across source files that no one controls.
std::vector<Registered> &registered()
{
    static std::vector<Registered> list;
    return list;
}

} // namespace

ResetForTests::ResetForTests(std::function<void()> reset, ResetPhase phase)
{
    registered().push_back({phase, std::move(reset)});
}

void resetForTests(ResetPhase phase)
{
    for (const Registered &r : registered()) {
        if (r.phase == phase)
            r.reset();
    }
}

void resetAllForTests()
{
    for (const ResetPhase phase : {ResetPhase::Link, ResetPhase::State, ResetPhase::Log})
        resetForTests(phase);
}

} // namespace qvl
