// Taking the result of a procedure (a Task) in a test.
// - Ended(task): the task must have ended inside the call (FakeUi, scripted
//   fakes); its result, or its exception thrown again.
// - RunUntilDone(task, boundMs): runs the event loop until the task has
//   ended (real waits: RealTimeUi, the desktop's services) and gives its
//   result; a task still waiting after `boundMs` fails the test. The bound is
//   one only a hang reaches.
#pragma once

#include "platform/task.h"
#include "support/task_pump.h"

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
    if (!PumpUntilDone(task, boundMs)) {
        ADD_FAILURE() << "the task still waits after " << boundMs << " ms";
        throw std::logic_error("the task still waits");
    }
    return task.Result();
}
