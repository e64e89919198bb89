// A procedure that waits is not entered again meanwhile: a second entry is
// refused, and work kept for later runs once, in order, after the procedure
// ends, also when a kept piece fails or keeps more work.
#include "foundation/reentry_guard.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

TEST(ReentryGuard, ASecondEntryIsRefusedUntilTheFirstEnds)
{
    ReentryGuard guard;
    EXPECT_FALSE(guard.Busy());
    {
        const ReentryGuard::Entry first(guard);
        ASSERT_TRUE(first);
        EXPECT_TRUE(guard.Busy());
        const ReentryGuard::Entry second(guard);
        EXPECT_FALSE(second);
        {
            const ReentryGuard::Hold nested(guard);  // holds nest
            EXPECT_TRUE(guard.Busy());
        }
        EXPECT_TRUE(guard.Busy());  // the refused entry and the nested hold left it held
    }
    EXPECT_FALSE(guard.Busy());
    const ReentryGuard::Entry again(guard);
    EXPECT_TRUE(again);
}

TEST(ReentryGuard, WorkThatComesWhileHeldRunsAfterTheProcedureInOrder)
{
    ReentryGuard guard;
    std::vector<std::string> log;
    guard.RunOrDefer([&] {
        log.push_back("first begins");
        // Arrives while the first waits: kept, even a piece that fails.
        guard.RunOrDefer([&] {
            log.push_back("second");
            // Comes while the kept work runs: kept too, run by the same loop.
            guard.RunOrDefer([&] { log.push_back("fourth"); });
            throw std::runtime_error("fails");
        });
        guard.RunOrDefer([&] {
            log.push_back("third");
            EXPECT_TRUE(guard.Busy());  // kept work runs holding the guard
        });
        log.push_back("first ends");
    });
    EXPECT_EQ(
        log, (std::vector<std::string>{"first begins", "first ends", "second", "third", "fourth"}));
    EXPECT_FALSE(guard.Busy());

    // A hold that ends, also by an exception, runs what came meanwhile.
    log.clear();
    try {
        const ReentryGuard::Hold hold(guard);
        guard.RunOrDefer([&] { log.push_back("kept"); });
        EXPECT_TRUE(log.empty());
        throw std::runtime_error("the procedure fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(log, std::vector<std::string>{"kept"});
    EXPECT_FALSE(guard.Busy());
}
