// Runs the event loop until a procedure (a Task) has ended or `boundMs` has
// passed; true when it ended. Shared by the tests (task_support.h) and the
// benchmarks that take a camera request's result (bench/task_wait.h).
#pragma once

#include "platform/task.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

template <class T> bool PumpUntilDone(const Task<T>& task, int boundMs)
{
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(boundMs);
    while (!task.Done() && bound.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return task.Done();
}
