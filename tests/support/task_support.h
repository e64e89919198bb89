// Taking the result of a procedure (a Task) in a test.
// - Ended(task): the task must have ended inside the call (FakeUi, scripted
//   fakes); its result, or its exception thrown again.
// - RunUntilDone(task, boundMs): runs the event loop until the task has
//   ended (real waits: RealTimeUi, the desktop's services) and gives its
//   result; a task still waiting after `boundMs` fails the test. The bound is
//   one only a hang reaches.
#pragma once

#include "platform/task.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

template <class T> T Ended(Task<T> task)
{
    if (!task.Done()) {
        ADD_FAILURE() << "the task still waits";
        throw std::logic_error("the task still waits");
    }
    return task.Result();
}

template <class T> T RunUntilDone(Task<T> task, int boundMs)
{
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(boundMs);
    while (!task.Done() && bound.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!task.Done()) {
        ADD_FAILURE() << "the task still waits after " << boundMs << " ms";
        throw std::logic_error("the task still waits");
    }
    return task.Result();
}
