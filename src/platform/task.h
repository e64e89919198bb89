// Task<T>: what a procedure that waits returns. A procedure that has to wait
// (for a time, a camera's answer, the operator's answer to a question) is a
// C++20 coroutine: at each co_await it gives the event loop back and goes on
// from there when what it waits for has come. Nothing is stacked: two
// procedures that wait side by side end in the order their waits end.
//
// - A Task starts at once, when the procedure is called, and runs until its
//   first wait; one that never waits (a test's scripted desktop answers at
//   once) has ended when the call returns.
// - Its caller either awaits it (`co_await Child()`), which gives the caller
//   the result or the exception, or hands it to an owner's Procedures
//   (procedures.h), which keeps it running until it ends or the owner goes.
// - Destroying a Task that has not ended cancels it: its frame is destroyed
//   where it waits, and the destructors of what it holds run, in the task and
//   in every task it awaits. A Task is therefore never dropped on the floor
//   ([[nodiscard]]).
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace task_detail {

struct PromiseBase {
    // The coroutine awaiting this one, resumed when it ends.
    std::coroutine_handle<> continuation;
    std::exception_ptr failure;
    // Set by Procedures for a task it keeps: told when the task ends (and may
    // destroy it there).
    void (*onEnd)(void* keeper, std::coroutine_handle<> self) = nullptr;
    void* keeper = nullptr;

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept
        {
            PromiseBase& promise = self.promise();
            if (promise.continuation)
                return promise.continuation;
            if (promise.onEnd)
                promise.onEnd(promise.keeper, self);  // may destroy `self`
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { failure = std::current_exception(); }
};

template <class T> struct Promise : PromiseBase {
    std::optional<T> value;
    template <class U> void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
    T Take()
    {
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*value);
    }
};

template <> struct Promise<void> : PromiseBase {
    void return_void() noexcept {}
    void Take()
    {
        if (failure)
            std::rethrow_exception(failure);
    }
};

}  // namespace task_detail

template <class T = void> class [[nodiscard]] Task {
public:
    struct promise_type : task_detail::Promise<T> {
        Task get_return_object() { return Task(Handle::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    // Ended (or empty).
    bool Done() const { return !m_handle || m_handle.done(); }
    // The result of an ended task; rethrows what ended it.
    T Result() { return m_handle.promise().Take(); }

    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return handle.done(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept
        {
            handle.promise().continuation = waiting;
        }
        T await_resume() { return handle.promise().Take(); }
    };
    Awaiter operator co_await() const& noexcept { return Awaiter{m_handle}; }
    Awaiter operator co_await() const&& noexcept { return Awaiter{m_handle}; }

    // Hands the frame over (Procedures keeps it); the Task is empty after.
    Handle Release() noexcept { return std::exchange(m_handle, {}); }

private:
    explicit Task(Handle handle) : m_handle(handle) {}
    void Reset() noexcept
    {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }

    Handle m_handle;
};
