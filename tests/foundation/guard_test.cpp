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

// Each test gets a fresh FakeUi, which records every box the guard asks for, and a globals scope;
// SetUp then fixes the title that the boxes must carry.
class HandlerGuard : public ::testing::Test {
protected:
    void SetUp() override { gAppTitle = QStringLiteral("Title"); }

    FakeUi fake;
    ProgramGlobalsScope globals;
};

TEST_F(HandlerGuard, ReportsAsThePolicySays)
{
    // One row per way a handler can end: how the guard reports, the body it runs, whether Guard
    // returns true, how many boxes open and which log lines appear.
    struct Case {
        const char* name;
        ErrorReport how;
        std::function<void()> body;
        bool completes;
        int boxes;
        QStringList logged;  // the guard's lines, whatever the operator sees
    };
    // Shared start of every failure line: "Error <handler name> function", followed by the
    // exception's text, or by "(no description)" when the thrown value is not a std::exception, as
    // in the throw 42 rows.
    const QString failed =
        QStringLiteral("camclient.foundation warning: Error cmdGo_Click function");
    const Case cases[] = {
        {.name = "box, runs through",
         .how = ErrorReport::Box,
         .body = [] {},
         .completes = true,
         .boxes = 0,
         .logged = {}},
        {.name = "box, std exception",
         .how = ErrorReport::Box,
         .body = [] { throw std::runtime_error("camera 2 did not answer"); },
         .completes = false,
         .boxes = 1,
         .logged = {failed + QStringLiteral(" camera 2 did not answer")}},
        {.name = "box, other exception",
         .how = ErrorReport::Box,
         .body = [] { throw 42; },
         .completes = false,
         .boxes = 1,
         .logged = {failed + QStringLiteral(" (no description)")}},
        {.name = "quiet, std exception",
         .how = ErrorReport::Quiet,
         .body = [] { throw std::runtime_error("x"); },
         .completes = false,
         .boxes = 0,
         .logged = {failed + QStringLiteral(" x")}},
        {.name = "quiet, other exception",
         .how = ErrorReport::Quiet,
         .body = [] { throw 42; },
         .completes = false,
         .boxes = 0,
         .logged = {failed + QStringLiteral(" (no description)")}},
    };
    // The fake's messages are cleared and a new LogCapture is made on each pass, so box counts and
    // log lines belong to one case only.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.messages.clear();
        const LogCapture capture;
        // The recovery callback must run exactly once when the body throws and never when it runs
        // through.
        int recovered = 0;
        EXPECT_EQ(Guard(c.how, QStringLiteral("cmdGo_Click"), c.body, [&] { ++recovered; }),
                  c.completes);
        EXPECT_EQ(recovered, c.completes ? 0 : 1);
        // ASSERT rather than EXPECT, so messages[0] below is never read when the count is wrong.
        ASSERT_EQ(static_cast<int>(fake.messages.size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error cmdGo_Click function"));
            EXPECT_EQ(fake.messages[0].buttons, MsgButtons::OK);
            EXPECT_EQ(fake.messages[0].title, QStringLiteral("Title"));
        }
        // Quiet writes the same line as Box; the only difference between them is the box.
        EXPECT_EQ(capture.Lines(), c.logged);
    }
}

// A recovery that throws does not hide the body's failure: Guard still returns false and shows the
// box for the handler.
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

// The box waits for nobody: the guard returns at once, without a nested
// wait, and the same failure again asks for the same box (which the desktop
// does not open twice while the first is up).
TEST_F(HandlerGuard, TheErrorBoxWaitsForNobody)
{
    // Three failing calls in a row, two with the same handler name; each asks for its own box, and
    // none of them waits.
    EXPECT_FALSE(Guard(ErrorReport::Box, QStringLiteral("CamStart"), [] { throw 1; }));
    EXPECT_FALSE(Guard(ErrorReport::Box, QStringLiteral("CamStart"), [] { throw 1; }));
    EXPECT_FALSE(Guard(ErrorReport::Box, QStringLiteral("CamStop"), [] { throw 1; }));
    EXPECT_EQ(fake.shownBoxes, 3);  // none of them modal
    EXPECT_TRUE(fake.waits.empty());
    ASSERT_EQ(fake.messages.size(), 3u);
    EXPECT_EQ(fake.messages[0].text, QStringLiteral("Error CamStart function"));
    // A repeated failure yields a box identical in text and title to the first one.
    EXPECT_EQ(fake.messages[1].text, fake.messages[0].text);
    EXPECT_EQ(fake.messages[1].title, fake.messages[0].title);
    EXPECT_EQ(fake.messages[2].text, QStringLiteral("Error CamStop function"));
}

}  // namespace
