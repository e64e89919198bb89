// The program's logging: one category per layer, LogCaught's line (where the
// exception was caught and what it said), and rules in the form of
// QT_LOGGING_RULES turning categories off.
#include "platform/log.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

struct Category {
    const QLoggingCategory& (*category)();
    const char* name;
};
const Category kCategories[] = {
    {lcPlatform, "camclient.platform"}, {lcFoundation, "camclient.foundation"},
    {lcEngine, "camclient.engine"},     {lcWindows, "camclient.windows"},
    {lcApp, "camclient.app"},
};

// LogCaught in every category, inside a catch of `thrown`.
void CatchInEach(const std::function<void()>& thrown)
{
    for (const Category& c : kCategories) {
        try {
            thrown();
        } catch (...) {
            LogCaught(c.category(), "frmTest::Form_Load");
        }
    }
}

}  // namespace

TEST(LogCaught, WritesAWarningWithWhereAndWhatInTheCategory)
{
    const struct {
        const char* name;
        std::function<void()> thrown;
        const char* text;
    } cases[] = {
        {"std exception", [] { throw std::runtime_error("camera 2 did not answer"); },
         "frmTest::Form_Load: camera 2 did not answer"},
        {"derived std exception", [] { throw std::out_of_range("no cell for that slot"); },
         "frmTest::Form_Load: no cell for that slot"},
        {"not a std exception", [] { throw 42; },
         "frmTest::Form_Load: an exception that is not a std::exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LogCapture capture;
        CatchInEach(c.thrown);
        QStringList expected;
        for (const Category& category : kCategories)
            expected << QString::fromLatin1(category.name) + QStringLiteral(" warning: ")
                            + QString::fromUtf8(c.text);
        EXPECT_EQ(capture.Lines(), expected);
    }
}

// What a user who reports a fault writes in QT_LOGGING_RULES: all of the
// program's lines off, one layer off, or only one layer on.
TEST(LogCaught, LoggingRulesTurnCategoriesOff)
{
    const struct {
        const char* rules;
        QStringList written;
    } cases[] = {
        {"", {"platform", "foundation", "engine", "windows", "app"}},
        {"camclient.*=false", {}},
        {"camclient.*.warning=false", {}},
        {"camclient.engine.warning=false", {"platform", "foundation", "windows", "app"}},
        {"camclient.*=false\ncamclient.windows=true", {"windows"}},
        {"camclient.*.debug=true", {"platform", "foundation", "engine", "windows", "app"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        const LogRules rules(QString::fromLatin1(c.rules));
        const LogCapture capture;
        CatchInEach([] { throw std::runtime_error("x"); });
        QStringList expected;
        for (const QString& layer : c.written)
            expected << QStringLiteral("camclient.") + layer
                            + QStringLiteral(" warning: frmTest::Form_Load: x");
        EXPECT_EQ(capture.Lines(), expected);
    }
}
