// Hands work from any thread to the thread a QObject lives in, to run there
// later while the object still exists: how a worker thread gives a result or a
// state to the GUI thread.
//
// The work, and everything it captured, passes through a queue guarded by a
// std::mutex, and only a bare wake-up goes through Qt's event queue. The
// hand-over is therefore ordered by a lock that every checker sees
// (ThreadSanitizer does not see inside Qt), and nothing the worker wrote is
// read on the other side before it was handed over.
#pragma once

#include <QObject>
#include <functional>

// `receiver` must exist when this is called; the work is dropped if it is gone
// by the time its turn comes. Works run in the order they were posted, each as
// one event of the receiver's thread, as a queued call would.
void PostTo(QObject* receiver, std::function<void()> work);
