// The worker queue: jobs in order, the oldest of a kind dropped, cancel, a
// bounded stop whose thread is joined later (never detached), an owner that
// goes away while a job runs, and a job that throws.
#include "platform/image_server/request_queue.h"
#include "platform/worker_queue.h"
#include "support/log_capture.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Only a hang reaches this.
constexpr auto kHang = 20s;

// A one-shot event between threads.
class Event {
public:
    void Set()
    {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_cv.notify_all();
    }
    bool Wait(std::chrono::milliseconds bound = kHang)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, bound, [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set = false;
};

template <class Pred> bool WaitUntil(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + kHang;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What jobs write, read after the queue drained.
struct Journal {
    std::mutex mutex;
    std::vector<int> entries;
    void Add(int v)
    {
        std::lock_guard lock(mutex);
        entries.push_back(v);
    }
    std::vector<int> Read()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
};

// Posts a job that blocks (never looking at the cancel token) until `release`.
void PostStuckJob(WorkerQueue& queue, const std::shared_ptr<Event>& started,
                  const std::shared_ptr<Event>& release)
{
    queue.Post([started, release](const WorkerQueue::Context&) {
        started->Set();
        release->Wait();
    });
}

TEST(WorkerQueue, RunsJobsInOrderOnItsOwnThread)
{
    WorkerQueue queue(QStringLiteral("test order"));
    auto journal = std::make_shared<Journal>();
    std::thread::id ranOn;
    for (int i = 0; i < 50; ++i)
        queue.Post([journal, i](const WorkerQueue::Context&) { journal->Add(i); });
    queue.Post([&ranOn](const WorkerQueue::Context&) { ranOn = std::this_thread::get_id(); });
    queue.Start();  // jobs posted before the start wait for it
    ASSERT_TRUE(queue.Drain(20000));
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(journal->Read(), expected);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(queue.Pending(), 0);
    EXPECT_TRUE(queue.Stop(20000));
    EXPECT_FALSE(queue.Post([](const WorkerQueue::Context&) {})) << "a stopped queue takes no job";
}

TEST(WorkerQueue, TooManyWaitingOfAKindDropsTheOldestOfThatKind)
{
    WorkerQueue queue(QStringLiteral("test kinds"));
    queue.Start();
    auto started = std::make_shared<Event>(), release = std::make_shared<Event>();
    PostStuckJob(queue, started, release);
    ASSERT_TRUE(started->Wait());
    auto journal = std::make_shared<Journal>();
    const auto add = [&](int value, int kind) {
        queue.Post([journal, value](const WorkerQueue::Context&) { journal->Add(value); }, kind, 2);
    };
    add(1, 7);  // dropped when the third of kind 7 comes
    add(2, 7);
    add(10, 8);
    add(3, 7);
    EXPECT_EQ(queue.Waiting(), 3);
    EXPECT_EQ(queue.Pending(), 4);
    release->Set();
    ASSERT_TRUE(queue.Drain(20000));
    EXPECT_EQ(journal->Read(), (std::vector<int>{2, 10, 3}));
}

TEST(WorkerQueue, CancelReachesTheRunningJob)
{
    WorkerQueue queue(QStringLiteral("test cancel"));
    queue.Start();
    auto started = std::make_shared<Event>();
    auto outcome = std::make_shared<std::atomic<int>>(0);
    queue.Post([started, outcome](const WorkerQueue::Context& context) {
        started->Set();
        // A pause far longer than any test: only the cancel ends it.
        *outcome = context.Pause(600000) ? 1 : 2;
    });
    ASSERT_TRUE(started->Wait());
    queue.Cancel();
    ASSERT_TRUE(queue.Drain(20000));
    EXPECT_EQ(outcome->load(), 2);
    EXPECT_TRUE(queue.Stop(20000));
}

// A stop whose job does not end in time returns false, and the thread is
// joined once the job ends: the count of lingering threads comes back. The
// owner is gone by then; its way stays closed (under AddressSanitizer a
// report that reached the freed owner would show).
TEST(WorkerQueue, StopThatTimesOutLeavesTheThreadToBeJoinedWhenItEnds)
{
    struct Owner {
        WorkerQueue queue{QStringLiteral("test linger")};
        int reports = 0;
    };
    const int before = LingeringThreads::Count();
    auto started = std::make_shared<Event>(), release = std::make_shared<Event>();
    auto reached = std::make_shared<std::atomic<int>>(-1);
    auto owner = std::make_unique<Owner>();
    Owner* const raw = owner.get();
    owner->queue.Start();
    owner->queue.Post([started, release, reached, raw](const WorkerQueue::Context& context) {
        started->Set();
        release->Wait();
        *reached = context.ToOwner([raw] { ++raw->reports; }) ? 1 : 0;
    });
    ASSERT_TRUE(started->Wait());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(owner->queue.Stop(50));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, kHang);
    EXPECT_TRUE(owner->queue.Stopped());
    EXPECT_EQ(LingeringThreads::Count(), before + 1);
    owner.reset();
    EXPECT_EQ(LingeringThreads::Count(), before + 1) << "the queue's end does not wait either";
    release->Set();
    EXPECT_TRUE(WaitUntil([&] { return LingeringThreads::Count() == before; }));
    EXPECT_EQ(reached->load(), 0);
    EXPECT_TRUE(LingeringThreads::JoinAll(0));
}

// What a stop does with the jobs that did not start: dropped, or run by the
// thread after the stop (a recorder's last file), never reaching the owner.
TEST(WorkerQueue, StopDropsOrRunsTheJobsThatWait)
{
    struct Case {
        WorkerQueue::Unstarted unstarted;
        bool runs;
    };
    for (const Case& c :
         {Case{WorkerQueue::Unstarted::Drop, false}, Case{WorkerQueue::Unstarted::Run, true}}) {
        const int before = LingeringThreads::Count();
        auto started = std::make_shared<Event>(), release = std::make_shared<Event>();
        auto ran = std::make_shared<Event>();
        auto reachedOwner = std::make_shared<std::atomic<bool>>(false);
        {
            WorkerQueue queue(QStringLiteral("test waiting"));
            queue.Start();
            PostStuckJob(queue, started, release);
            queue.Post([ran, reachedOwner](const WorkerQueue::Context& context) {
                *reachedOwner = context.ToOwner([] {});
                ran->Set();
            });
            ASSERT_TRUE(started->Wait());
            EXPECT_FALSE(queue.Stop(0, c.unstarted));
        }
        release->Set();
        ASSERT_TRUE(WaitUntil([&] { return LingeringThreads::Count() == before; }));
        EXPECT_EQ(ran->Wait(0ms), c.runs);
        EXPECT_FALSE(reachedOwner->load());
    }
}

TEST(WorkerQueue, AJobThatThrowsIsLoggedAndTheQueueGoesOn)
{
    LogCapture log;
    WorkerQueue queue(QStringLiteral("test throws"));
    queue.Start();
    auto journal = std::make_shared<Journal>();
    queue.Post([](const WorkerQueue::Context&) { throw std::runtime_error("disk on fire"); });
    queue.Post([](const WorkerQueue::Context&) { throw 42; });
    queue.Post([journal](const WorkerQueue::Context&) { journal->Add(1); });
    ASSERT_TRUE(queue.Drain(20000));
    EXPECT_TRUE(queue.Stop(20000));
    EXPECT_EQ(journal->Read(), std::vector<int>{1});
    EXPECT_EQ(log.Lines(),
              (QStringList{QStringLiteral("camclient.platform warning: worker test throws: a job "
                                          "failed: disk on fire"),
                           QStringLiteral("camclient.platform warning: worker test throws: a job "
                                          "failed: an exception that is not a std::exception")}));
}

TEST(WorkerQueue, IdleWorkRunsAfterEachJobAndAfterTheWaitItAsksFor)
{
    WorkerQueue queue(QStringLiteral("test idle"));
    auto ticks = std::make_shared<std::atomic<int>>(0);
    queue.Start([ticks](const WorkerQueue::Context&) {
        ++*ticks;
        return 1;  // again after 1 ms without a job
    });
    EXPECT_TRUE(WaitUntil([&] { return ticks->load() >= 5; }));
    EXPECT_TRUE(queue.Stop(20000));
}

// An owner whose job holds the last reference to it: the owner goes away on
// the queue's own thread, which stops its queue there; the thread is still
// joined, and what the job touched was its own.
TEST(WorkerQueue, OwnerReleasedByItsOwnJobEndsWithoutADetach)
{
    struct Owner {
        WorkerQueue queue{QStringLiteral("test self")};
        std::vector<int> data = std::vector<int>(1000, 7);
    };
    const int before = LingeringThreads::Count();
    auto release = std::make_shared<Event>();
    auto sum = std::make_shared<std::atomic<int>>(0);
    {
        auto owner = std::make_shared<Owner>();
        owner->queue.Start();
        owner->queue.Post([owner, release, sum](const WorkerQueue::Context&) {
            release->Wait();
            int s = 0;
            for (int v : owner->data)
                s += v;
            *sum = s;
        });
    }
    release->Set();
    EXPECT_TRUE(WaitUntil([&] { return sum->load() == 7000; }));
    EXPECT_TRUE(WaitUntil([&] { return LingeringThreads::Count() == before; }));
}

// The request queue goes away while a request hangs (it never looks at the
// cancel token): its result never reaches the receiver, and the thread that
// ran it is joined once it ends. Under AddressSanitizer a touch of anything
// the queue or its owner held would show here.
TEST(WorkerQueue, RequestQueueDestroyedWhileARequestHangsReportsNothing)
{
    const int before = LingeringThreads::Count();
    auto started = std::make_shared<Event>(), release = std::make_shared<Event>();
    auto finished = std::make_shared<Event>();
    bool delivered = false;
    {
        QObject receiver;
        auto queue = std::make_unique<RequestQueue>(&receiver);
        queue->Push(
            [started, release, finished, &delivered](const CancelToken&) -> std::function<void()> {
                started->Set();
                release->Wait();
                finished->Set();
                return [&delivered] { delivered = true; };
            });
        ASSERT_TRUE(started->Wait());
        EXPECT_EQ(queue->Pending(), 1);
        queue.reset();  // waits its bound, then leaves the request to the lingering threads
        EXPECT_EQ(LingeringThreads::Count(), before + 1);
    }
    release->Set();
    ASSERT_TRUE(finished->Wait());
    EXPECT_TRUE(WaitUntil([&] { return LingeringThreads::Count() == before; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

TEST(WorkerQueue, RequestQueueDeliversResultsAndGoesOnAfterAFailingRequest)
{
    QObject receiver;
    RequestQueue queue(&receiver);
    std::vector<int> results;
    queue.Push([](const CancelToken&) -> std::function<void()> {
        throw std::runtime_error("camera said nonsense");
    });
    for (int i = 0; i < 3; ++i)
        queue.Push([&results, i](const CancelToken&) -> std::function<void()> {
            return [&results, i] { results.push_back(i); };
        });
    EXPECT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return results.size() == 3;
    }));
    EXPECT_EQ(results, (std::vector<int>{0, 1, 2}));
}

}  // namespace
