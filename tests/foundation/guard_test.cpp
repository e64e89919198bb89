// The handler guard: what the operator sees when a handler throws.
#include "foundation/globals.h"
#include "foundation/guard.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class HandlerGuard : public ::testing::Test {
protected:
    void SetUp() override { gAppTitle = QStringLiteral("Title"); }

    FakeUi fake;
    ProgramGlobalsScope globals;
};

TEST_F(HandlerGuard, ReportsAsThePolicySays)
{
    struct Case {
        const char* name;
        ErrorReport how;
        std::function<void()> body;
        bool completes;
        int boxes;
        QStringList logged;  // the guard's lines, whatever the operator sees
    };
    const QString failed =
        QStringLiteral("camclient.foundation warning: Error cmdGo_Click function");
    const Case cases[] = {
        {"box, runs through", ErrorReport::Box, [] {}, true, 0, {}},
        {"box, std exception",
         ErrorReport::Box,
         [] { throw std::runtime_error("camera 2 did not answer"); },
         false,
         1,
         {failed + QStringLiteral(" camera 2 did not answer")}},
        {"box, other exception",
         ErrorReport::Box,
         [] { throw 42; },
         false,
         1,
         {failed + QStringLiteral(" (no description)")}},
        {"quiet, std exception",
         ErrorReport::Quiet,
         [] { throw std::runtime_error("x"); },
         false,
         0,
         {failed + QStringLiteral(" x")}},
        {"quiet, other exception",
         ErrorReport::Quiet,
         [] { throw 42; },
         false,
         0,
         {failed + QStringLiteral(" (no description)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.messages.clear();
        const LogCapture capture;
        int recovered = 0;
        EXPECT_EQ(Guard(c.how, QStringLiteral("cmdGo_Click"), c.body, [&] { ++recovered; }),
                  c.completes);
        EXPECT_EQ(recovered, c.completes ? 0 : 1);
        ASSERT_EQ(static_cast<int>(fake.messages.size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error cmdGo_Click function"));
            EXPECT_EQ(fake.messages[0].buttons, MsgButtons::OK);
            EXPECT_EQ(fake.messages[0].title, QStringLiteral("Title"));
        }
        EXPECT_EQ(capture.Lines(), c.logged);
    }
}

TEST_F(HandlerGuard, FailingRecoveryStillReports)
{
    const LogCapture capture;
    EXPECT_FALSE(Guard(
        ErrorReport::Box, QStringLiteral("Form_Load"), [] { throw std::runtime_error("load"); },
        [] { throw std::logic_error("recover"); }));
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error Form_Load function"));
    // Both failures are written down, the recovery's first.
    EXPECT_EQ(capture.Lines(),
              QStringList({"camclient.foundation warning: Guard, bringing the window back to "
                           "idle: recover",
                           "camclient.foundation warning: Error Form_Load function load"}));
}

// While an error box is open its event loop runs other events; one failing the
// same way shows no second box, one failing otherwise does.
TEST_F(HandlerGuard, NoSecondBoxOfTheSameTextWhileOneIsOpen)
{
    int nested = 0;
    fake.onMsgBox = [&](const ShownMessage&) {
        if (nested++ > 0)
            return;
        Guard(ErrorReport::Box, QStringLiteral("CamStart"), [] { throw 1; });
        Guard(ErrorReport::Box, QStringLiteral("CamStop"), [] { throw 1; });
    };
    Guard(ErrorReport::Box, QStringLiteral("CamStart"), [] { throw 1; });
    ASSERT_EQ(fake.messages.size(), 2u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error CamStart function"));
    EXPECT_EQ(fake.messages[1].text, QStringLiteral("Error CamStop function"));

    // Once closed, the same failure shows its box again.
    fake.onMsgBox = nullptr;
    Guard(ErrorReport::Box, QStringLiteral("CamStart"), [] { throw 1; });
    EXPECT_EQ(fake.messages.size(), 3u);
}

}  // namespace
