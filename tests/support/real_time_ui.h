// RealTimeUi: the scripted UI double with real time. Message boxes are
// recorded and answered as FakeUi does, but waits really wait (events run
// meanwhile, as in the program) and the clock is the system's, for tests
// where streams and cameras run for real.
#pragma once

#include "support/camsim_process.h"
#include "support/fake_ui.h"

#include <QDateTime>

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
    QDateTime Now() override { return QDateTime::currentDateTime(); }

private:
    QtUiServices m_desktop;  // the program's own waits, with real time
};
