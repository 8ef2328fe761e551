// The test programs' guard against a modal window that nothing closes: the
// test fails, naming what the window shows, and the window's loop ends, also
// when the window will not close by itself.

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>

#include "support/ModalWatchdog.h"

using namespace std::chrono_literals;

namespace {

// A window that ignores Escape and its close box, as one busy with a run does.
class Stubborn : public QDialog {
public:
    Stubborn()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Transfer under way"), this));
    }
    void reject() override {}
};

TEST(ModalWatchdog, AModalWindowLeftOpenFailsTheTestWithItsTextAndEnds)
{
    struct Case {
        const char *what;
        std::function<std::unique_ptr<QDialog>()> make;
        const char *named;
    };
    const Case cases[] = {
        {"a box",
         [] {
             auto box = std::make_unique<QMessageBox>();
             box->setWindowTitle(QStringLiteral("Confirmation"));
             box->setText(QStringLiteral("Usable serial port is not found."));
             return std::unique_ptr<QDialog>(std::move(box));
         },
         "Usable serial port is not found."},
        {"a window that will not close", [] { return std::unique_ptr<QDialog>(new Stubborn); }, "Transfer under way"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<QDialog> window = c.make();
        // The window's loop returns: the test goes on.
        EXPECT_NONFATAL_FAILURE(
            {
                const qvl::test::ModalWatchdog watchdog(300ms, 20ms);
                window->exec();
            },
            c.named);
        EXPECT_FALSE(window->isVisible());
    }
}

} // namespace
