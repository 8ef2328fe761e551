#pragma once
// Process-wide state registers its own reset beside its definition, so that
// tests can put every subsystem back as the program starts it without a list
// that a new global could be missing from:
//
//     AppState App;
//     static const ResetForTests appReset([] { App.reset(); });
//
// The program never runs these resets; the tests' program-folder fixture does.

#include <functional>

namespace qvl {

// The resets run phase by phase; within a phase, in the order of registration
// (which across source files is not defined: resets of one phase must not
// depend on each other).
enum class ResetPhase {
    // The link first, as it may hold a port open; with it what the link
    // switches: its settings, the lamp, the shared commands, the port opener
    // and the serial device lister.
    Link,
    // Every other subsystem's state and the installed services.
    State,
    // Last: the log, so that what the other resets logged goes too.
    Log,
};

class ResetForTests {
public:
    explicit ResetForTests(std::function<void()> reset, ResetPhase phase = ResetPhase::State);
    ResetForTests(const ResetForTests &) = delete;
    ResetForTests &operator=(const ResetForTests &) = delete;
};

// Runs the registered resets of one phase.
void resetForTests(ResetPhase phase);
// Runs every phase, the link first.
void resetAllForTests();

} // namespace qvl
