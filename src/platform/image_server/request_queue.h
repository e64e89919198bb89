// Runs camera requests one after another on a thread of their own, for the
// members that must return at once (pan/tilt, asynchronous identify and
// configuration). Results come back to the GUI thread through the receiver,
// only while the queue exists.
#pragma once

#include "platform/image_server/tcp_stream.h"
#include "platform/worker_queue.h"

#include <QObject>
#include <functional>

class RequestQueue {
public:
    // A job runs on the queue's thread; it gets the cancel token and returns
    // what to run on the GUI thread afterwards (may be empty). It owns what it
    // uses: its thread may outlive the queue (a request stuck past the bound).
    using Job = std::function<std::function<void()>(const CancelToken&)>;

    explicit RequestQueue(QObject* receiver);
    // Cancels what runs and drops what waits, without waiting: the request
    // under way polls the cancel token and its thread ends by itself (a
    // lingering thread, joined then or, with a bound, at the program's end).
    ~RequestQueue();

    // `kind` groups jobs: when more than `maxPending` of a kind wait, the
    // oldest waiting one is dropped.
    void Push(Job job, int kind = 0, int maxPending = 1000);
    int Pending() const;

private:
    QObject* receiver_;
    WorkerQueue queue_;
};
