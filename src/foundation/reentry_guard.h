// Keeps a procedure that waits from being entered again while it waits.
//
// A procedure that waits (co_await: a pause, a camera's answer, the
// operator's answer) gives the event loop back: timers, socket handlers,
// painting and the operator's input go on. So a timer tick, a camera event
// or a click can arrive while a procedure stands half done in its wait, and
// reach the same procedure again. Such a procedure holds a
// ReentryGuard while it runs; what arrives meanwhile is either refused
// (Entry) or kept and run right after the procedure ends (RunOrDefer).
#pragma once

#include "platform/log.h"

#include <deque>
#include <functional>
#include <utility>

class ReentryGuard {
public:
    ReentryGuard() = default;
    ReentryGuard(const ReentryGuard&) = delete;
    ReentryGuard& operator=(const ReentryGuard&) = delete;

    // The procedure is running (it may be waiting in a co_await).
    bool Busy() const { return m_depth > 0; }

    // Marks the procedure running for the holder's lifetime; holds nest.
    // When the last hold ends, the work kept by RunOrDefer meanwhile runs, in
    // the order it came.
    class Hold {
    public:
        explicit Hold(ReentryGuard& guard) : m_guard(guard) { ++m_guard.m_depth; }
        ~Hold() { m_guard.Leave(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ReentryGuard& m_guard;
    };

    // Enters only a procedure that is not running; test it before going on:
    //     ReentryGuard::Entry entry(m_guard);
    //     if (!entry) return;  // already under way
    class Entry {
    public:
        explicit Entry(ReentryGuard& guard) : m_guard(guard.Busy() ? nullptr : &guard)
        {
            if (m_guard)
                ++m_guard->m_depth;
        }
        ~Entry()
        {
            if (m_guard)
                m_guard->Leave();
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        explicit operator bool() const { return m_guard != nullptr; }

    private:
        ReentryGuard* m_guard;
    };

    // Runs `work` now, holding the guard, when the procedure is not running;
    // else keeps it for when the procedure ends.
    void RunOrDefer(std::function<void()> work)
    {
        m_deferred.push_back(std::move(work));
        if (Busy())
            return;
        const Hold hold(*this);  // its end runs what was kept
    }

private:
    void Leave()
    {
        if (m_depth > 1) {
            --m_depth;
            return;
        }
        // Still held while the kept work runs: what arrives meanwhile is
        // kept too and taken by this same loop.
        while (!m_deferred.empty()) {
            const std::function<void()> next = std::move(m_deferred.front());
            m_deferred.pop_front();
            try {
                next();
            } catch (...) {
                // Each piece traps its own errors; none may stop the ones after it.
                LogCaught(lcFoundation(), "ReentryGuard, running queued work");
            }
        }
        m_depth = 0;
    }

    int m_depth = 0;
    std::deque<std::function<void()>> m_deferred;
};
