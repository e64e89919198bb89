// The desktop's waits on the GUI thread: timers and queued work go on while
// a wait runs, and work handed to a worker thread brings back its result or
// its failure.
#include "platform/ui_services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

TEST(GuiWait, TimersRunDuringAWaitThatKeepsItsLength)
{
    QtUiServices desktop;
    int ticks = 0;
    int depthSeen = -1;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    QTimer::singleShot(0, [&] { depthSeen = desktop.WaitDepth(); });
    QElapsedTimer waited;
    waited.start();
    desktop.Wait(200);
    EXPECT_GE(waited.elapsed(), 199);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(depthSeen, 1);
    EXPECT_EQ(desktop.WaitDepth(), 0);
}

TEST(GuiWait, WorkRunsOnAnotherThreadWhileTheGuiThreadGoesOn)
{
    QtUiServices desktop;
    std::atomic<bool> release{false};
    int ticksDuringWork = 0;
    QTimer timer;
    // The GUI thread's timer lets the work finish: it can only do so if the
    // GUI thread runs while the work waits.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticksDuringWork == 3)
            release = true;
    });
    timer.start(1);
    QThread* workThread = nullptr;
    desktop.WaitFor([&] {
        workThread = QThread::currentThread();
        while (!release)
            QThread::msleep(1);
    });
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_GE(ticksDuringWork, 3);
}

TEST(GuiWait, WorkHandsBackItsValueOrItsFailure)
{
    QtUiServices desktop;
    SetUiServices(&desktop);
    EXPECT_EQ(WaitForValue([] { return QStringLiteral("answer"); }), QStringLiteral("answer"));
    EXPECT_THROW(desktop.WaitFor([] { throw std::runtime_error("camera gone"); }),
                 std::runtime_error);
    SetUiServices(nullptr);
}

}  // namespace
