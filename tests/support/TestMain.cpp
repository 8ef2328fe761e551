// Test programs run headless with one application object, as the program does.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/ModalWatchdog.h"

namespace {

using OpenPt = int (*)(int);

OpenPt realPosixOpenpt()
{
    static const auto real = reinterpret_cast<OpenPt>(::dlsym(RTLD_NEXT, "posix_openpt"));
    return real;
}

} // namespace

// Every pseudo-terminal of a test program is opened here (the simulated
// drive's and the tests' own). A test labelled "unit" runs with
// QVL_TEST_NO_PTY set: opening one fails that test, naming the fault.
extern "C" int posix_openpt(int flags)
{
    if (qEnvironmentVariableIsSet("QVL_TEST_NO_PTY")) {
        ADD_FAILURE() << "This test opens a pseudo-terminal, but it runs with the \"unit\" label: "
                         "list its suite among the pseudo-terminal suites of its folder in tests/CMakeLists.txt.";
        errno = EACCES;
        return -1;
    }
    const OpenPt real = realPosixOpenpt();
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(flags);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The desktop's folders of this run, never the user's: Qt reads its own
    // settings (the file dialogs' folders, history and view, its logging
    // rules) from the config folder, and fixes that folder the first time it
    // uses it, so it must be the run's from the start. A test's program
    // folder points them into its own while it runs.
    QTemporaryDir desktop;
    if (desktop.isValid()) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(desktop.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(desktop.filePath(QStringLiteral("data"))));
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A modal window nothing closes fails its test instead of waiting until
    // the test's time-out ends the program without a word.
    const qvl::test::ModalWatchdog watchdog(std::chrono::minutes(2));
    return RUN_ALL_TESTS();
}
