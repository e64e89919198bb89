// What a procedure (task.h) can wait for: a time, the end of a piece of work
// on a worker thread, a Qt signal. Each is awaited with co_await on the GUI
// thread; the procedure goes on from the event loop when it has come. If the
// procedure is cancelled meanwhile (procedures.h), what it waited for is let
// go: the timer stops, the connection is dropped, the worker's thread is left
// to end by itself and is joined by the lingering threads (worker_queue.h).
//
// Each is awaited by name, never as a temporary made in the co_await
// expression (`DelayFor wait(ms); co_await wait;`): GCC 12 destroys such a
// temporary twice, and a closure made inside a co_await expression too. scripts/test.sh
// refuses a closure or an awaitable type named in a co_await expression.
//
// The program waits through ui() (ui_services.h: Delay, OnWorker, Ask), so
// that tests answer at once with their scripted desktop; these are what the
// desktop's own implementation uses.
#pragma once

#include "platform/procedures.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

class QTimer;
class WorkerQueue;

// DelayFor wait(ms); co_await wait;: `ms` milliseconds (at once when ms <= 0).
class DelayFor {
public:
    explicit DelayFor(int ms);
    ~DelayFor();
    DelayFor(DelayFor&&) noexcept;
    DelayFor(const DelayFor&) = delete;
    DelayFor& operator=(const DelayFor&) = delete;
    DelayFor& operator=(DelayFor&&) = delete;

    bool await_ready() const noexcept { return m_ms <= 0; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}

private:
    int m_ms;
    std::shared_ptr<Waker> m_waker;
    std::unique_ptr<QTimer> m_timer;
};

// WorkOnThread call(work); co_await call;: runs `work` on a thread of its own and goes on
// when it has ended; an exception it threw is thrown again here. `work` owns
// what it touches (captures by value or shared_ptr) and ends by itself: it
// carries its own time bound and touches no widget.
class WorkOnThread {
public:
    explicit WorkOnThread(std::function<void()> work);
    ~WorkOnThread();
    WorkOnThread(WorkOnThread&&) noexcept;
    WorkOnThread(const WorkOnThread&) = delete;
    WorkOnThread& operator=(const WorkOnThread&) = delete;
    WorkOnThread& operator=(WorkOnThread&&) = delete;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume();

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<WorkerQueue> m_queue;
};

// SignalFrom answer(sender, &Sender::signal); co_await answer;: goes on when the signal comes
// (true) or the sender is destroyed first (false). The signal's arguments are
// not passed on; read what it announced from the sender.
class SignalFrom {
public:
    template <class Sender, class Signal>
    SignalFrom(Sender* sender, Signal signal)
        : m_sender(sender), m_connect([sender, signal](const std::function<void()>& wake) {
              return QObject::connect(sender, signal, sender, [wake] { wake(); });
          })
    {
    }
    ~SignalFrom();
    SignalFrom(SignalFrom&&) noexcept;
    SignalFrom(const SignalFrom&) = delete;
    SignalFrom& operator=(const SignalFrom&) = delete;
    SignalFrom& operator=(SignalFrom&&) = delete;

    bool await_ready() const noexcept { return !m_sender; }
    void await_suspend(std::coroutine_handle<> waiting);
    bool await_resume() const noexcept { return m_came && *m_came; }

private:
    QPointer<QObject> m_sender;
    std::function<QMetaObject::Connection(const std::function<void()>&)> m_connect;
    std::shared_ptr<Waker> m_waker;
    std::shared_ptr<bool> m_came;
    QMetaObject::Connection m_signal;
    QMetaObject::Connection m_destroyed;
};
