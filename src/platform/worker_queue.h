// One worker thread and the jobs it runs, one after another: the one way the
// platform's controls run work off the GUI thread (the recorder, the mailer,
// the request queue, a stream session, the viewer's stream and sound, a TFTP
// transfer).
//
// - Post() hands a job over and returns at once; jobs run in the order they
//   came. A job of a kind of which `maxPending` already wait drops the oldest
//   of them.
// - Every job is given a Context: the queue's cancel token, which Cancel() and
//   Stop() fire and which a long job polls (or passes to its reads), and the
//   way to its owner, ToOwner(), which runs only until the owner stops the
//   queue. A stop waits for a ToOwner() under way, so nothing reaches the
//   owner once Stop() returned.
// - Stop() waits a bounded time for the thread to end. A thread that does not
//   end in time (a job stuck in a blocking call) is never detached: it is
//   handed to the lingering threads, which join it once it ends, and at the
//   program's end join what is left, with a bound. What a job touches is
//   therefore owned by the job itself (captured by value or by shared_ptr),
//   never borrowed from the owner that stops the queue.
// - An exception that leaves a job is logged (lcPlatform) and the queue goes on.
#pragma once

#include "platform/image_server/tcp_stream.h"

#include <QString>
#include <climits>
#include <functional>
#include <memory>
#include <thread>

class WorkerQueue {
public:
    class Context;
    using Job = std::function<void(const Context& context)>;
    // Runs on the worker thread when it starts, after every job and whenever
    // the wait it asked for passed without a job; returns how long to wait for the next job, in
    // milliseconds (-1: until one comes).
    using IdleFn = std::function<int(const Context& context)>;
    static constexpr int kNoBound = -1;

    // What a running job is given. It lives as long as the worker thread.
    class Context {
    public:
        const CancelToken& Cancel() const;
        bool IsCancelled() const { return Cancel().IsCancelled(); }
        // Waits `ms` unless cancelled first; false when cancelled.
        bool Pause(int ms) const;
        // Runs `fn` (on the worker thread) unless the owner stopped the queue;
        // true when it ran. Stop() waits for a run under way.
        bool ToOwner(const std::function<void()>& fn) const;

    private:
        friend class WorkerQueue;
        struct State;
        explicit Context(State& state) : m_state(state) {}
        State& m_state;
    };

    // What Stop() does with the jobs that have not started.
    enum class Unstarted { Drop, Run };

    // `name` names the thread (its first 15 characters) and the log lines.
    explicit WorkerQueue(QString name);
    // Stops the queue if the owner did not (dropping what waits), waiting at
    // most kDestroyWaitMs.
    ~WorkerQueue();
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    static constexpr int kDestroyWaitMs = 1000;

    // Starts the thread; jobs posted before wait for it. Once only.
    void Start(IdleFn idle = {});
    // Adds a job; false (and the job is dropped) once the queue is stopped.
    bool Post(Job job, int kind = 0, int maxPending = INT_MAX);
    // Jobs waiting, and waiting or running.
    int Waiting() const;
    int Pending() const;
    // Fires the cancel token (once for the queue's life): the running job and
    // those after it see it.
    void Cancel();
    // Waits up to `waitMs` (kNoBound: no bound) until every job posted
    // before the call has run; false when the time ran out first.
    bool Drain(int waitMs);
    // Ends the queue: no more jobs are taken, what waits is dropped or still
    // run (`unstarted`), the cancel token fires, the owner's way is closed, and
    // the thread gets up to `waitMs` to end (kNoBound: no bound). False when
    // it did not end in time; it is then a lingering thread. Called from the
    // queue's own thread (its owner destroyed by a job), it never waits. A
    // second stop only waits: the first decided what became of the jobs.
    bool Stop(int waitMs, Unstarted unstarted = Unstarted::Drop);
    bool Stopped() const;

private:
    using State = Context::State;
    static void Loop(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;  // shared with the thread, which may outlive this object
    std::thread m_thread;
};

// The threads whose queue stopped before they ended. They are joined as soon
// as they end, by one process-wide reaper thread; the program's end joins the
// rest (JoinAll with kAtExitWaitMs, registered with atexit).
namespace LingeringThreads {
constexpr int kAtExitWaitMs = 3000;
// Threads handed over and not joined yet.
int Count();
// Joins every lingering thread that ends within `waitMs`; true when none is
// left. Threads still running after it end with the program.
bool JoinAll(int waitMs);
}  // namespace LingeringThreads
