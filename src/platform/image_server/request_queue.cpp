/*
 * Runs posted jobs in turn on a WorkerQueue that the constructor starts. Each job gets the cancel
 * token, and whatever it returns is passed back to the owner, which posts it to the receiver.
 */
#include "platform/image_server/request_queue.h"

#include "platform/log.h"
#include "platform/thread_post.h"

RequestQueue::RequestQueue(QObject* receiver)
    : receiver_(receiver), queue_(QStringLiteral("requests"))
{
    queue_.Start();
}

// A zero wait only cancels; it does not block.
RequestQueue::~RequestQueue() { queue_.Stop(0); }

void RequestQueue::Push(Job job, int kind, int maxPending)
{
    queue_.Post(
        [job = std::move(job), receiver = receiver_](const WorkerQueue::Context& context) {
            std::function<void()> done;
            try {
                done = job(context.Cancel());
            } catch (...) {
                // A failing job reports nothing; the queue goes on.
                LogCaught(lcPlatform(), "a camera request");
                return;
            }
            // An empty result posts nothing.
            if (done)
                context.ToOwner([&] { PostTo(receiver, std::move(done)); });
        },
        kind, maxPending);
}

int RequestQueue::Pending() const { return queue_.Pending(); }
