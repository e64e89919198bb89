#include "platform/thread_post.h"
#include "support/camsim_process.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

// Work posted from worker threads runs on the receiver's thread, in the order
// each worker posted it, and carries what the worker wrote with it (the race
// checker of the sanitizer build sees the hand-over).
TEST(PostTo, WorksFromManyThreadsRunOnTheReceiversThreadInEachPostersOrder)
{
    QObject receiver;
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::vector<int>> seen(kThreads);
    int offThread = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto payload =
                    std::make_shared<std::vector<int>>(8, i);  // written here, read there
                PostTo(&receiver, [&, t, payload] {
                    offThread += QThread::currentThread() != receiver.thread();
                    seen[static_cast<size_t>(t)].push_back(payload->back());
                });
            }
        });
    for (auto& p : posters)
        p.join();
    ASSERT_TRUE(WaitUntil(
        [&] {
            size_t n = 0;
            for (const auto& s : seen)
                n += s.size();
            return n == kThreads * kEach;
        },
        30000));
    EXPECT_EQ(offThread, 0);
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(kEach));
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(s[static_cast<size_t>(i)], i);
    }
}

// A receiver that is gone before its work's turn never sees it; work for
// another receiver posted after it still runs.
TEST(PostTo, WorkForAReceiverThatIsGoneIsDropped)
{
    auto gone = std::make_unique<QObject>();
    QObject stays;
    bool ranForGone = false;
    bool ranForStays = false;
    std::thread([&] {
        PostTo(gone.get(), [&] { ranForGone = true; });
        PostTo(&stays, [&] { ranForStays = true; });
    }).join();
    gone.reset();
    ASSERT_TRUE(WaitUntil([&] { return ranForStays; }, 30000));
    EXPECT_FALSE(ranForGone);
}

// A receiver living in a thread of its own gets its work there; the inbox
// of a thread that ends goes with it, and a new thread gets a new one.
TEST(PostTo, AReceiverInAnotherThreadGetsItsWorkThereAlsoAfterAnEarlierThreadEnded)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QThread thread;
        auto* receiver = new QObject;
        receiver->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, receiver, &QObject::deleteLater);
        thread.start();
        std::atomic<bool> ranThere{false};
        PostTo(receiver, [&] { ranThere = QThread::currentThread() == &thread; });
        ASSERT_TRUE(WaitUntil([&] { return ranThere.load(); }, 30000));
        thread.quit();
        thread.wait();
    }
}
