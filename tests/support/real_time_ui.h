// RealTimeUi: the scripted UI double with real time. Message boxes are
// recorded and answered as FakeUi does, but waits really wait (events run
// meanwhile, as in the program) and the clock is the system's, for tests
// where streams and cameras run for real.
#pragma once

#include "support/camsim_process.h"
#include "support/fake_ui.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

class RealTimeUi : public FakeUi {
public:
    Task<void> Delay(int ms) override
    {
        waits.push_back(ms);
        co_await m_desktop.Delay(ms);
        if (onWait)
            onWait(ms);
    }
    Task<void> OnWorker(std::function<void()> work) override
    {
        ++waitedWork;
        co_await m_desktop.OnWorker(std::move(work));
    }
    void Wait(int ms) override
    {
        WaitScope scope(*this);
        waits.push_back(ms);
        m_desktop.Wait(ms);
        if (onWait)
            onWait(ms);
    }
    void WaitFor(const std::function<void()>& work) override
    {
        WaitScope scope(*this);
        ++waitedWork;
        m_desktop.WaitFor(work);
    }
    void DoEvents() override
    {
        ++doEvents;
        QCoreApplication::processEvents();
    }
    QDateTime Now() override { return QDateTime::currentDateTime(); }

private:
    QtUiServices m_desktop;  // the program's own waits, with real time
};
