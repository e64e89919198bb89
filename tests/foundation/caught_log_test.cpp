// Places that end a failure without passing it on still write down where it
// was caught and what it said, in the foundation's category; the caller sees
// the same answer as before.
#include "foundation/globals.h"
#include "foundation/reentry_guard.h"
#include "foundation/resources.h"
#include "foundation/settings.h"
#include "support/fake_ui.h"
#include "support/globals_scope.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "support/temp_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

class CaughtLog : public ::testing::Test {
protected:
    FakeUi fake;
    TempProgramFolder folder;
    ProgramGlobalsScope globals;
};

}  // namespace

TEST_F(CaughtLog, ASwallowedFailureIsWrittenWithWhereItWasCaught)
{
    const struct {
        const char* name;
        std::function<bool()> run;  // the caller's answer
        bool answer;
        const char* line;  // after "camclient.foundation warning: "
    } cases[] = {
        {"a settings read",
         [&] {
             folder.write(QStringLiteral("main.ini"), "[Cam2]\nPort=80a\n");
             return LoadSettings();
         },
         false, "LoadSettings: [Cam2] Port = \"80a\" is not a number"},
        {"the device page table",
         [&] {
             folder.write(QStringLiteral("cfgpage.ini"), "[General]\nDeviceCount=two\n");
             return LoadCfgPageIni();
         },
         false, "LoadCfgPageIni: [General] DeviceCount = \"two\" is not a number"},
        {"work a reentry guard kept",
         [] {
             ReentryGuard guard;
             bool after = false;
             guard.RunOrDefer([&] {
                 guard.RunOrDefer([] { throw std::runtime_error("slot 2 is gone"); });
                 guard.RunOrDefer([&] { after = true; });
             });
             return after;  // the failing piece stopped none after it
         },
         true, "ReentryGuard, running queued work: slot 2 is gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LogCapture capture;
        EXPECT_EQ(c.run(), c.answer);
        EXPECT_EQ(capture.Lines(), QStringList{QStringLiteral("camclient.foundation warning: ")
                                               + QString::fromUtf8(c.line)});
        EXPECT_TRUE(fake.messages.empty());
    }
}
