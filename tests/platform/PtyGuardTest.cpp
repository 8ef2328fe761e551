#include <QByteArray>
#include <QtGlobal>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

// A test labelled "unit" that opens a pseudo-terminal fails, naming the fault,
// and gets no terminal (support/TestMain.cpp).
TEST(PtyGuard, AUnitTestThatOpensAPseudoTerminalFails)
{
    const bool wasSet = qEnvironmentVariableIsSet("QVL_TEST_NO_PTY");
    qputenv("QVL_TEST_NO_PTY", QByteArray("1"));
    int fd = 0;
    int error = 0;
    EXPECT_NONFATAL_FAILURE(
        {
            fd = ::posix_openpt(O_RDWR | O_NOCTTY);
            error = errno;
        },
        "opens a pseudo-terminal");
    if (!wasSet)
        qunsetenv("QVL_TEST_NO_PTY");
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, EACCES);
    if (fd >= 0)
        ::close(fd);
}
