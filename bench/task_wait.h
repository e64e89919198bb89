// Taking the result of a camera request (a Task) in a benchmark: the event
// loop runs until the request has ended. A request still waiting after
// `boundMs` (the camera hangs) ends the benchmark with a message.
#pragma once

#include "platform/task.h"
#include "support/task_pump.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

template <class T> T AwaitTask(Task<T> task, int boundMs = 30000)
{
    if (!PumpUntilDone(task, boundMs)) {
        std::fprintf(stderr, "a camera request still waits after %d ms\n", boundMs);
        std::exit(1);
    }
    return task.Result();
}
