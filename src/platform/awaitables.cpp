/*
 * Each awaitable makes a shared Waker when it suspends, hands copies to whatever ends the wait (a
 * timer, a worker thread, signal connections), and disarms it in its destructor before letting
 * those go. Shared pointers keep the waker and results alive for callbacks that may outlive the
 * awaitable.
 */
#include "platform/awaitables.h"

#include "platform/worker_queue.h"

#include <QTimer>

DelayFor::DelayFor(int ms) : m_ms(ms) {}

DelayFor::DelayFor(DelayFor&& other) noexcept
    : m_ms(other.m_ms), m_waker(std::move(other.m_waker)), m_timer(std::move(other.m_timer))
{
}

DelayFor::~DelayFor()
{
    if (m_waker)
        m_waker->Disarm();
    // Never inside the timer's own signal: the wake-up went through the event
    // loop first.
    m_timer.reset();
}

void DelayFor::await_suspend(std::coroutine_handle<> waiting)
{
    m_waker = std::make_shared<Waker>(waiting);
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    // The timer is also the connection's context, so resetting it in the destructor drops the
    // connection with it.
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(),
                     [waker = m_waker] { waker->Wake(); });
    m_timer->start(m_ms);
}

struct WorkOnThread::State {
    std::function<void()> work;
    std::exception_ptr failure;  // written by the worker before it wakes the waiting side
    std::shared_ptr<Waker> waker;
};

WorkOnThread::WorkOnThread(std::function<void()> work) : m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
}

WorkOnThread::WorkOnThread(WorkOnThread&& other) noexcept
    : m_state(std::move(other.m_state)), m_queue(std::move(other.m_queue))
{
}

WorkOnThread::~WorkOnThread()
{
    // A moved-from awaitable has no state, hence the check.
    if (m_state && m_state->waker)
        m_state->waker->Disarm();
    // Never waits: a thread still running (the procedure was cancelled) goes
    // to the lingering threads, which join it when its work has ended.
    if (m_queue)
        m_queue->Stop(0);
}

void WorkOnThread::await_suspend(std::coroutine_handle<> waiting)
{
    m_state->waker = std::make_shared<Waker>(waiting);
    // Each await starts a thread of its own; the waker is set before the post, so the worker
    // always finds it.
    m_queue = std::make_unique<WorkerQueue>(QStringLiteral("camera call"));
    m_queue->Start();
    m_queue->Post([state = m_state](const WorkerQueue::Context&) {
        try {
            state->work();
        } catch (...) {
            state->failure = std::current_exception();
        }
        // Wakes also after an exception, so the waiting side resumes and await_resume throws it.
        state->waker->Wake();
    });
}

void WorkOnThread::await_resume()
{
    if (m_state->failure)
        std::rethrow_exception(m_state->failure);
}

SignalFrom::SignalFrom(SignalFrom&& other) noexcept
    : m_sender(std::move(other.m_sender)), m_connect(std::move(other.m_connect)),
      m_waker(std::move(other.m_waker)), m_came(std::move(other.m_came)),
      m_signal(std::move(other.m_signal)), m_destroyed(std::move(other.m_destroyed))
{
}

SignalFrom::~SignalFrom()
{
    if (m_waker)
        m_waker->Disarm();
    QObject::disconnect(m_signal);
    QObject::disconnect(m_destroyed);
}

void SignalFrom::await_suspend(std::coroutine_handle<> waiting)
{
    m_waker = std::make_shared<Waker>(waiting);
    m_came = std::make_shared<bool>(false);
    const auto waker = m_waker;
    const auto came = m_came;
    // m_came makes repeated signals wake only once.
    m_signal = m_connect([waker, came] {
        if (!*came) {
            *came = true;
            waker->Wake();
        }
    });
    // Destruction wakes without setting m_came, so await_resume returns false; await_ready has
    // already covered a sender gone before the wait, where m_came stays null.
    m_destroyed =
        QObject::connect(m_sender.data(), &QObject::destroyed, [waker] { waker->Wake(); });
}
