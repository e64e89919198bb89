/*
 * Runs each WorkerQueue's jobs on a thread of its own, and keeps the threads that outlive their
 * queue until they can be joined. A queue and its thread share one State through a shared_ptr.
 * Post() appends to it under its mutex and wakes the thread; Loop() takes jobs from the front,
 * runs each outside the lock, and calls the idle function between them. Drain() and Stop() wait on
 * the same condition variable for `done` or `ended`. A Stop() that cannot wait out its thread
 * hands it, with its `ended` flag, to the process-wide reaper, which joins it once the flag is
 * set.
 */
#include "platform/worker_queue.h"

#include "platform/log.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <vector>

struct WorkerQueue::Context::State {
    struct Item {
        Job job;
        // Post() caps the waiting jobs per kind with this value: the jobs of one kind are counted,
        // and the oldest of them is dropped.
        int kind = 0;
        // Taken from `posted` at Post(); Loop() copies it into `done`, and Drain() compares the
        // two.
        quint64 seq = 0;
    };

    explicit State(const QString& n)
        : name(n.toUtf8()), failedWhere("worker " + name + ": a job failed"),
          idleWhere("worker " + name + ": its idle work failed")
    {
    }

    const QByteArray name;
    const QByteArray failedWhere;
    const QByteArray idleWhere;
    IdleFn idle;  // set before the thread starts; worker thread only afterwards
    CancelToken cancel;
    // Refers back to this State, so every job run on this queue is handed the same Context.
    Context context{*this};
    // Set when the thread leaves its loop; read by the reaper without the lock.
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

    mutable std::mutex mutex;  // guards the fields below
    std::condition_variable cv;
    std::deque<Item> jobs;
    // Drain() reads it at its call as its target. Example: with posted 5 and done 3, it waits
    // until done reaches 5.
    quint64 posted = 0;  // sequence number of the last job posted
    quint64 done = 0;    // that of the last job run
    bool running = false;
    bool stopping = false;

    // Recursive, so that a function run by ToOwner() can destroy the owner on this same thread,
    // and the owner's Stop() can still take this lock.
    std::recursive_mutex ownerMutex;  // held while a job reaches its owner
    bool ownerOpen = true;
};

// ---------------------------------------------------------------------------
// The lingering threads and their reaper.

namespace {

struct Reaper {
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Entry> entries;
    // Lowered only after a join has returned, so Count() and JoinAll() see a thread as lingering
    // until it is fully joined.
    int live = 0;  // handed over and not joined yet (entries and those being joined)
    bool stopping = false;
    std::thread thread;
    // Threads still running when the program ended; they end with it.
    std::vector<std::thread> leftAtEnd;

    // Joins each handed-over thread once its flag is set, without holding the lock during the
    // join, so Adopt() and Count() are not held up. It leaves only when asked to stop and a round
    // finds nothing more to join.
    void Run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            cv.wait(lock, [&] { return stopping || AnyEnded(); });
            std::vector<std::thread> finished;
            for (auto it = entries.begin(); it != entries.end();) {
                if (it->ended->load()) {
                    finished.push_back(std::move(it->thread));
                    it = entries.erase(it);
                } else {
                    ++it;
                }
            }
            lock.unlock();
            for (std::thread& t : finished)
                t.join();  // it has left its loop: the join returns at once
            lock.lock();
            live -= static_cast<int>(finished.size());
            // Wakes JoinAll(), which waits on this variable for `live` to reach zero.
            cv.notify_all();
            if (stopping && finished.empty())
                return;
        }
    }

    bool AnyEnded() const
    {
        for (const Entry& e : entries)
            if (e.ended->load())
                return true;
        return false;
    }
};

// Never destroyed: worker threads reach it up to the program's very end.
Reaper& TheReaper()
{
    static Reaper* reaper = new Reaper;
    return *reaper;
}

// Registered with atexit on the first adoption. It gives the lingering threads kAtExitWaitMs to
// end, then stops and joins the reaper. Threads still unjoined are moved into leftAtEnd; since
// that vector is never destroyed, their joinable std::thread objects are never destroyed either,
// because destroying a joinable std::thread would call std::terminate.
void JoinAtExit()
{
    Reaper& r = TheReaper();
    const bool all = LingeringThreads::JoinAll(LingeringThreads::kAtExitWaitMs);
    std::thread reaperThread;
    {
        std::lock_guard lock(r.mutex);
        r.stopping = true;
        reaperThread = std::move(r.thread);
    }
    r.cv.notify_all();
    if (reaperThread.joinable())
        reaperThread.join();
    std::lock_guard lock(r.mutex);
    for (Reaper::Entry& e : r.entries)
        r.leftAtEnd.push_back(std::move(e.thread));
    r.entries.clear();
    if (!all)
        qCWarning(lcPlatform,
                  "%d worker threads were still in a blocking call at the program's end",
                  static_cast<int>(r.leftAtEnd.size()));
}

// Adopt() starts the reaper thread lazily and registers JoinAtExit once. After JoinAtExit has set
// `stopping`, it takes the early return instead, so neither step runs again.
void Adopt(std::thread thread, std::shared_ptr<std::atomic<bool>> ended)
{
    Reaper& r = TheReaper();
    {
        std::lock_guard lock(r.mutex);
        if (r.stopping) {
            r.leftAtEnd.push_back(std::move(thread));  // the program is ending
            return;
        }
        r.entries.push_back({std::move(thread), std::move(ended)});
        ++r.live;
        if (!r.thread.joinable()) {
            r.thread = std::thread([&r] { r.Run(); });
            std::atexit(&JoinAtExit);
        }
    }
    r.cv.notify_all();
}

// A worker thread left its loop: the reaper joins it if it lingers.
void NoteEnded()
{
    // The flag was stored before this lock is taken, so the reaper has either already checked its
    // condition (and is now waiting, so the notify reaches it) or will see the flag at its next
    // check. Without the empty lock the wake-up could be lost.
    Reaper& r = TheReaper();
    {
        std::lock_guard lock(r.mutex);
    }
    r.cv.notify_all();
}

}  // namespace

int LingeringThreads::Count()
{
    Reaper& r = TheReaper();
    std::lock_guard lock(r.mutex);
    return r.live;
}

bool LingeringThreads::JoinAll(int waitMs)
{
    Reaper& r = TheReaper();
    std::unique_lock lock(r.mutex);
    // With no reaper thread nothing would ever lower `live`, so the answer is given at once
    // without waiting.
    if (!r.thread.joinable())
        return r.live == 0;
    return r.cv.wait_for(lock, std::chrono::milliseconds(std::max(0, waitMs)),
                         [&] { return r.live == 0; });
}

// ---------------------------------------------------------------------------
// The queue.

const CancelToken& WorkerQueue::Context::Cancel() const { return m_state.cancel; }

bool WorkerQueue::Context::Pause(int ms) const
{
    // Waits for the cancel token's descriptor to become readable. A timeout (0) or a failed poll
    // (-1) gives true; a fired token gives false.
    pollfd p{m_state.cancel.Fd(), POLLIN, 0};
    return ::poll(&p, 1, std::max(0, ms)) <= 0;
}

bool WorkerQueue::Context::ToOwner(const std::function<void()>& fn) const
{
    std::lock_guard lock(m_state.ownerMutex);
    if (!m_state.ownerOpen)
        return false;
    fn();
    return true;
}

// The State is created here so that jobs can be posted before Start().
WorkerQueue::WorkerQueue(QString name) : m_state(std::make_shared<State>(name)) {}

WorkerQueue::~WorkerQueue() { Stop(kDestroyWaitMs); }

void WorkerQueue::Start(IdleFn idle)
{
    if (m_thread.joinable() || Stopped())
        return;
    m_state->idle = std::move(idle);
    // The thread holds its own reference to the State, so the State outlives this object while the
    // thread lingers.
    m_thread = std::thread([state = m_state] {
        // Linux limits a thread name to 15 bytes plus the terminating NUL.
        const QByteArray name = state->name.left(15);
        pthread_setname_np(pthread_self(), name.constData());
        Loop(state);
    });
}

bool WorkerQueue::Post(Job job, int kind, int maxPending)
{
    State& s = *m_state;
    Job dropped;
    {
        std::lock_guard lock(s.mutex);
        if (s.stopping)
            return false;
        // Example: with maxPending 2 and two jobs of kind 3 waiting, the older of the two is
        // removed and the new job goes to the back.
        int same = 0;
        for (const State::Item& item : s.jobs)
            same += item.kind == kind;
        if (same >= maxPending) {
            for (auto it = s.jobs.begin(); it != s.jobs.end(); ++it)
                if (it->kind == kind) {
                    dropped = std::move(it->job);
                    s.jobs.erase(it);
                    break;
                }
        }
        s.jobs.push_back({std::move(job), kind, ++s.posted});
    }
    s.cv.notify_all();
    return true;  // `dropped` goes here, outside the lock
}

int WorkerQueue::Waiting() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->jobs.size());
}

int WorkerQueue::Pending() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->jobs.size()) + (m_state->running ? 1 : 0);
}

void WorkerQueue::Cancel() { m_state->cancel.Cancel(); }

bool WorkerQueue::Drain(int waitMs)
{
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    const quint64 target = s.posted;
    const auto drained = [&] {
        // The `jobs.empty() && !running` case covers jobs that Stop() dropped, whose sequence
        // numbers `done` never reaches. `ended` covers a thread that has left its loop.
        return s.done >= target || (s.jobs.empty() && !s.running) || s.ended->load();
    };
    if (m_thread.get_id() == std::this_thread::get_id())
        return drained();  // a job cannot wait for itself
    if (waitMs < 0) {
        s.cv.wait(lock, drained);
        return true;
    }
    return s.cv.wait_for(lock, std::chrono::milliseconds(waitMs), drained);
}

bool WorkerQueue::Stop(int waitMs, Unstarted unstarted)
{
    State& s = *m_state;
    std::deque<State::Item> dropped;
    {
        std::lock_guard lock(s.mutex);
        // The first stop decides what becomes of the jobs that wait.
        if (!s.stopping && unstarted == Unstarted::Drop)
            dropped.swap(s.jobs);
        s.stopping = true;
    }
    s.cv.notify_all();
    // The token fires after `stopping` is set, so a job that sees it and returns finds the loop
    // already on its way out.
    s.cancel.Cancel();
    {
        // Waits for a job that is reaching the owner right now.
        std::lock_guard owner(s.ownerMutex);
        s.ownerOpen = false;
    }
    // The dropped jobs are destroyed here, outside both locks and after the owner's way has
    // closed, so whatever they captured cannot reach the owner.
    dropped.clear();
    // A queue that was never started has no thread to wait for.
    if (!m_thread.joinable())
        return true;
    // From its own thread the join would never return, so the thread is handed over instead.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        Adopt(std::move(m_thread), s.ended);
        return false;
    }
    std::unique_lock lock(s.mutex);
    const auto ended = [&] { return s.ended->load(); };
    bool done = true;
    // Loop() sets `ended` under s.mutex and notifies, so this wait cannot miss it.
    if (waitMs < 0)
        s.cv.wait(lock, ended);
    else
        done = s.cv.wait_for(lock, std::chrono::milliseconds(waitMs), ended);
    lock.unlock();
    if (done)
        m_thread.join();
    else
        Adopt(std::move(m_thread), s.ended);
    return done;
}

bool WorkerQueue::Stopped() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stopping;
}

namespace {
int RunIdle(const WorkerQueue::IdleFn& idle, const WorkerQueue::Context& context, const char* where)
{
    // Without an idle function, the thread waits without bound for the next job.
    if (!idle)
        return WorkerQueue::kNoBound;
    try {
        return idle(context);
    } catch (...) {
        LogCaught(lcPlatform(), where);
        // A failed idle function gives the same unbounded wait as having none at all.
        return WorkerQueue::kNoBound;
    }
}
}  // namespace

void WorkerQueue::Loop(const std::shared_ptr<State>& state)
{
    State& s = *state;
    // Called once before the first wait; its answer sets the first wait's bound.
    int waitMs = RunIdle(s.idle, s.context, s.idleWhere.constData());
    for (;;) {
        Job job;
        quint64 seq = 0;
        {
            std::unique_lock lock(s.mutex);
            const auto ready = [&] { return s.stopping || !s.jobs.empty(); };
            if (waitMs < 0)
                s.cv.wait(lock, ready);
            else
                s.cv.wait_for(lock, std::chrono::milliseconds(waitMs), ready);
            // Stopping only ends the loop once no job is left, so any jobs kept by Unstarted::Run
            // still run. A timeout without a job runs the idle function again.
            if (s.jobs.empty()) {
                if (s.stopping)
                    break;
                lock.unlock();
                waitMs = RunIdle(s.idle, s.context, s.idleWhere.constData());
                continue;
            }
            job = std::move(s.jobs.front().job);
            seq = s.jobs.front().seq;
            s.jobs.pop_front();
            s.running = true;
        }
        try {
            job(s.context);
        } catch (...) {
            LogCaught(lcPlatform(), s.failedWhere.constData());
        }
        // What the job held goes now; it may be the last hold on its owner,
        // whose end then stops this queue from its own thread.
        job = nullptr;
        {
            std::lock_guard lock(s.mutex);
            s.running = false;
            s.done = seq;
        }
        s.cv.notify_all();
        waitMs = RunIdle(s.idle, s.context, s.idleWhere.constData());
    }
    {
        std::lock_guard lock(s.mutex);
        // Stored under s.mutex so that the predicates in Drain() and Stop(), checked under the
        // same lock, cannot miss it.
        s.ended->store(true);
    }
    s.cv.notify_all();
    NoteEnded();
}
