// Procedures: the procedures that wait, kept by their owner. A window or the
// engine holds one Procedures member and starts every procedure that may wait
// through it; the member keeps each one until it ends. When the owner goes,
// its Procedures goes with it and cancels what still waits, so a procedure
// never goes on for an owner that is gone. When the program ends, EndProgram()
// cancels every waiting procedure of every owner at once.
//
// Cancelling destroys the procedure where it waits: the code after its wait
// never runs, and the destructors of what its frame holds do (a busy flag
// given back, a slot's state put back). A procedure therefore keeps what must
// be undone on cancel in such a holder (ScopeExit, ReentryGuard's holds).
//
// Declare the member after everything the procedures touch, so that it goes
// first: its destructor cancels while the rest of the owner still exists.
#pragma once

#include "platform/task.h"

#include <QString>

#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <memory>

class Procedures {
public:
    // Told when a procedure ended by an exception (its name, the exception).
    using FailureFn = std::function<void(const QString& name, std::exception_ptr failure)>;

    Procedures();
    ~Procedures();
    Procedures(const Procedures&) = delete;
    Procedures& operator=(const Procedures&) = delete;

    // Keeps `task` running until it ends. One that has ended already (it never
    // waited) is done with at once. `name` names it in a failure report.
    void Start(Task<void> task, const QString& name = QString(), FailureFn onFailure = {});
    // Cancels every procedure of this owner that still waits.
    void CancelAll();
    // Procedures of this owner that wait.
    int Running() const { return static_cast<int>(m_running.size()); }

    // The program ends: every waiting procedure of every owner is cancelled.
    // Procedures started afterwards (by the end itself) run as usual.
    static void EndProgram();
    // Waiting procedures of all owners.
    static int RunningEverywhere();

private:
    struct Entry {
        std::coroutine_handle<task_detail::PromiseBase> handle;
        QString name;
        FailureFn onFailure;
    };
    static void Ended(void* keeper, std::coroutine_handle<> self);
    void Finish(std::list<Entry>::iterator entry);

    std::list<Entry> m_running;
};

// Where a waiting coroutine is woken. Whatever it waits for (a timer, a
// signal, a worker's result) calls Wake(), from any thread; the coroutine then
// goes on from the GUI thread's event loop, never from inside the timer's or
// the sender's own call. Disarm() (the coroutine was cancelled) makes a later
// Wake() do nothing.
class Waker : public std::enable_shared_from_this<Waker> {
public:
    explicit Waker(std::coroutine_handle<> handle) : m_handle(handle) {}
    void Wake();
    void Disarm() { m_armed = false; }  // GUI thread

private:
    void Resume();

    std::coroutine_handle<> m_handle;
    bool m_armed = true;  // touched on the GUI thread only
};
